// The Linux file services on a real NTFS volume, mounted through ntfs-3g: the flags are the
// NTFS attribute word that Windows reads and writes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/LinuxFileServices.h"
#include "platform/linux/SystemCalls.h"
#include "platform/tests/Listing.h"
#include "testsupport/NtfsVolume.h"
#include "testsupport/linux/PosixTree.h"

namespace quindova::platform::linux_fs {
namespace {

using testsupport::NtfsVolume;
using TempTree = testsupport::PosixTree;
using testsupport::WordOf;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class NtfsVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!volume.skipReason().empty()) GTEST_SKIP() << volume.skipReason();
    ASSERT_TRUE(volume.mounted());
    std::filesystem::create_directory(volume / "data");
    folder = volume / "data/";
  }

  std::string createFile(const std::string& name, std::uint32_t word) {
    const std::string path = folder + name;
    // Longer than a few bytes: ntfs-3g reads a short file with the system flag as one of
    // Interix's special files.
    std::ofstream(path) << std::string(64, 'x');
    volume.setWord("data/" + name, word);
    return path;
  }
  void createDir(const std::string& name, std::uint32_t word) {
    std::filesystem::create_directory(folder + name);
    volume.setWord("data/" + name, word);
  }
  std::optional<std::uint32_t> word(const std::string& name) { return volume.word("data/" + name); }

  NtfsVolume volume;
  std::string folder;
  LinuxFileServices files{RealSystemCalls()};
};

TEST_F(NtfsVolumeTest, ListsTheWordsThatWindowsKeeps) {
  const std::pair<const char*, std::uint32_t> fileWords[] = {
      {"hidden.txt", 0x22},       {"readonly.txt", 0x21}, {"all.txt", 0x27}, {"plain.txt", 0x80},
      {"notindexed.txt", 0x2020}, {".profile", 0x20},  // a dot name is hidden only when the word
                                                       // says so
  };
  for (const auto& [name, value] : fileWords) createFile(name, value);
  createDir("folder", 0x10);
  createDir("hiddenfolder", 0x12);
  createDir("archived", 0x30);
  createDir("notindexed", 0x2010);
  std::filesystem::create_symlink("plain.txt", folder + "link");

  const auto listed = files.ListFolder(folder, "*.*");
  for (const auto& [name, value] : fileWords) EXPECT_EQ(WordOf(listed, name), value) << name;
  EXPECT_EQ(WordOf(listed, "folder"), 16u);
  EXPECT_EQ(WordOf(listed, "hiddenfolder"), 18u);
  EXPECT_EQ(WordOf(listed, "archived"), 48u);
  EXPECT_EQ(WordOf(listed, "notindexed"), 8208u);
  EXPECT_EQ(WordOf(listed, "link"), 1024u);
}

TEST_F(NtfsVolumeTest, SettingChangesTheFourFlagsAndKeepsEveryOtherBit) {
  createFile("a.txt", 0x2022);
  createFile("b.txt", 0x80);
  createFile("c.txt", 0x27);
  createDir("folder", 0x30);
  const mode_t modeBefore = ModeOf(folder + "a.txt");

  ASSERT_TRUE(files.SetAttributes(folder, "a.txt", kReadOnly | kSystem).ok());
  ASSERT_TRUE(files.SetAttributes(folder, "b.txt", kHidden).ok());
  ASSERT_TRUE(files.SetAttributes(folder, "c.txt", 0).ok());
  ASSERT_TRUE(files.SetAttributes(folder, "folder", kReadOnly).ok());

  EXPECT_EQ(word("a.txt"), 0x2005u);
  EXPECT_EQ(word("b.txt"), 0x2u);
  EXPECT_EQ(word("c.txt"), 0x80u);
  EXPECT_EQ(word("folder"), 0x11u);
  // Neither permission bits nor the attribute Samba keeps on other file systems.
  EXPECT_EQ(ModeOf(folder + "a.txt"), modeBefore);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "folder"}) {
    EXPECT_LT(::lgetxattr((folder + name).c_str(), "user.DOSATTRIB", nullptr, 0), 0) << name;
  }
  const auto listed = files.ListFolder(folder, "*.*");
  EXPECT_EQ(WordOf(listed, "a.txt"), 0x2005u);
  EXPECT_EQ(WordOf(listed, "folder"), 17u);
}

TEST_F(NtfsVolumeTest, ALinkKeepsItsWordAndRefusesFlags) {
  createFile("target.txt", 0x20);
  std::filesystem::create_symlink("target.txt", folder + "link");
  const Status status = files.SetAttributes(folder, "link", kHidden);
  EXPECT_EQ(status.reason, "symbolic link");
  EXPECT_EQ(word("target.txt"), 0x20u);
}

TEST_F(NtfsVolumeTest, AReadOnlyVolumeRefusesFlagsWithTheSystemsReason) {
  createFile("a.txt", 0x22);
  volume.remountReadOnly();
  ASSERT_TRUE(volume.mounted());
  const Status status = files.SetAttributes(folder, "a.txt", kReadOnly);
  EXPECT_EQ(status.code, EROFS);
  EXPECT_EQ(status.reason, "Read-only file system");
  EXPECT_EQ(word("a.txt"), 0x22u);
}

TEST_F(NtfsVolumeTest, RefusesNamesThatWindowsCannotOpen) {
  createFile("a.txt", 0x20);
  for (const char* bad : {"a:b.txt", "what?", "CON", "con.txt", "Lpt9.log", "trailing.",
                          "trailing ", "tab\there", "back\\slash"}) {
    const Status status = files.RenameNoReplace(folder, "a.txt", bad);
    EXPECT_EQ(status.code, EINVAL) << bad;
    EXPECT_EQ(status.reason, "not a valid name on this volume") << bad;
  }
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"a.txt"});
  // Names Windows takes, letter case alone among them, go through.
  for (const char* good : {"CONSOLE.txt", "COM10", "A.TXT", "caf\xC3\xA9 .x"}) {
    const std::string from = *NamesIn(folder).begin();
    EXPECT_TRUE(files.RenameNoReplace(folder, from, good).ok()) << good;
  }
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"caf\xC3\xA9 .x"});
}

// ntfs-3g lists a folder in the order of its index, which NTFS keeps by the volume's own
// upper-case table; the services list the same names, on any file system, in that order.
TEST_F(NtfsVolumeTest, ListsNamesInTheVolumesOwnOrder) {
  // The micro sign, e acute, the dotless i, the long s, final, small and capital sigma, the
  // fi ligature, two dz digraphs, Cherokee capital and small, the Kelvin sign, Deseret
  // capital and small (outside the BMP), fullwidth Z, a private-use character, the dotted
  // capital I, and the small and capital sharp s.
  const std::vector<std::string> names = {
      "Z",       "_z",      "\u00B51", "\u00E9",      "\u0131x",     "\u017F2", "\u03C23",
      "\u03C34", "\u03A35", "\uFB016", "\u01C67",     "\u01C58",     "\u13A09", "\uAB70a",
      "\u212Ab", "k",       "\uFF3A",  "\U00010400c", "\U00010428d", "\uE000",  "I",
      "\u0130e", "S",       "sf",      "\u00DFg",     "\u1E9Eh",
  };

  TempTree other;
  for (const std::string& name : names) {
    std::ofstream(folder + name) << "x";
    other.createFile(name);
  }
  std::vector<std::string> volumeOrder;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    volumeOrder.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(volumeOrder.size(), names.size());

  LinuxFileServices files(RealSystemCalls());
  for (const std::string& listed : {folder, other.path()}) {
    std::vector<std::string> order = testsupport::NamesOf(files.ListFolder(listed, "*"));
    ASSERT_GE(order.size(), 2u);
    order.erase(order.begin(), order.begin() + 2);  // "." and ".."
    EXPECT_EQ(order, volumeOrder) << listed;
  }
}

TEST(NamesOnOtherFileSystems, WindowsInvalidNamesStayAllowed) {
  TempTree tree;
  tree.createFile("a.txt");
  LinuxFileServices files(RealSystemCalls());
  ASSERT_TRUE(files.RenameNoReplace(tree.path(), "a.txt", "a:b?.").ok());
  ASSERT_TRUE(files.RenameNoReplace(tree.path(), "a:b?.", "CON").ok());
  EXPECT_EQ(tree.names(), std::set<std::string>{"CON"});
}

}  // namespace
}  // namespace quindova::platform::linux_fs
