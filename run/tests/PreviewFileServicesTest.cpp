/*
 * Checks the preview of file changes against the real file services on a temporary folder: the
 * same call goes to both, and success and reason have to agree. A preview keeps what it has been
 * told, so calls in a test build on one another: a name given out earlier counts as taken, a name
 * given up as free. Nothing it accepts may reach the disk, which several tests confirm by asking
 * the folder or the real services afterwards. Where both are asked for a rename that may succeed,
 * the preview goes first.
 */
#include "run/PreviewFileServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/WindowsNames.h"
#include "platform/tests/Listing.h"
#include "testsupport/TempTree.h"
#include "testsupport/TreePlatform.h"

namespace quindova::run {
namespace {

using platform::ListedEntry;
using testsupport::NamesOf;
using testsupport::TempTree;

class Preview : public ::testing::Test {
 protected:
  TempTree folder;
  platform::FileServices& real = platform::SystemFileServices();
  // Bound to the reference above and built after it; members initialise in order of declaration.
  PreviewFileServices preview{real};
  std::string dir = folder.path();
  const char separator = platform::PathSeparator();
};

TEST_F(Preview, RenamesSucceedOrFailAsTheyWouldAndChangeNothing) {
  folder.createFile("a.txt");
  folder.createFile("b.txt");
  folder.createFile("taken.txt");

  EXPECT_EQ(preview.RenameNoReplace(dir, "a.txt", "taken.txt").reason, "name exists");
  EXPECT_TRUE(preview.RenameNoReplace(dir, "a.txt", "c.txt").ok());
  EXPECT_TRUE(preview.Exists(dir, "c.txt"));
  EXPECT_FALSE(preview.Exists(dir, "a.txt"));
  // The name just given out is taken; the one just given up is free.
  EXPECT_EQ(preview.RenameNoReplace(dir, "b.txt", "c.txt").reason, "name exists");
  EXPECT_TRUE(preview.RenameNoReplace(dir, "b.txt", "a.txt").ok());
  // In the preview b.txt is now a.txt, so its old name has to fail just like a name that was never
  // there.
  EXPECT_EQ(preview.RenameNoReplace(dir, "b.txt", "d.txt").reason,
            real.RenameNoReplace(dir, "gone.txt", "d.txt").reason);
  // A name does not collide with itself, even one that exists only in the preview.
  EXPECT_TRUE(preview.RenameNoReplace(dir, "c.txt", "c.txt").ok());

  EXPECT_EQ(folder.names(), (std::set<std::string>{"a.txt", "b.txt", "taken.txt"}));
}

// Names that one system refuses and another takes: the preview says what a real rename does.
TEST_F(Preview, ForeseesWhatTheSystemMakesOfANewName) {
  std::string longCyrillic;  // 260 bytes, 130 UTF-16 units
  for (int i = 0; i < 130; ++i) longCyrillic += "\xD0\xB6";
  const std::string names[] = {"ends in a dot.", "ends in a space ", "a:b", "a|b", "a?b",
                               "tab\tin it", longCyrillic, std::string(3, '\xD0') /* not UTF-8 */,
                               // Device names, which Windows refuses in any case and before a dot.
                               "CON", "nul.txt", "Com1.tar.gz", "lpt9", "console.txt"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string& newName = names[i];
    SCOPED_TRACE(newName);
    // Wine keeps names on a Linux file system, whose 255-byte limit refuses a name Windows
    // volumes take (255 UTF-16 units): there the real rename fails where Windows succeeds.
    if (newName == longCyrillic && testsupport::RunningUnderWine()) continue;
    // Each name gets its own folder, c0, c1 and so on, so a rename that succeeds cannot disturb
    // the next case. The index is used because the name itself may be refused.
    const std::string sub = "c" + std::to_string(i);
    folder.createDir(sub);
    folder.createFile(sub + "/a.txt");
    const std::string subDir = folder / sub + separator;
    PreviewFileServices fresh(real);
    // The preview has to come first: once the real rename succeeds, a.txt is gone and there is
    // nothing left to foresee.
    const platform::Status previewed = fresh.RenameNoReplace(subDir, "a.txt", newName);
    const platform::Status done = real.RenameNoReplace(subDir, "a.txt", newName);
    EXPECT_EQ(previewed.ok(), done.ok());
    EXPECT_EQ(previewed.reason, done.reason);
    // The comparisons above only show that both agree; on Windows this also fixes which reason a
    // device name gives.
    if (platform::IsWindowsDeviceName(newName) && separator == '\\') {
      EXPECT_EQ(done.reason, platform::kNotAValidWindowsName);
    }
  }
}

TEST_F(Preview, RefusedNamesFailWithTheRealServicesReasons) {
  folder.createFile("a.txt");
  const std::pair<std::string, std::string> cases[] = {
      {"a.txt", ""},        {"a.txt", "sub/a.txt"}, {"a.txt", std::string(256, 'n')},
      {"a.txt", ".."},      {"a.txt", "."},         {".", "x"},
      {"missing.txt", "x"}, {"sub/a.txt", "x"},     {"a.txt", std::string("s") + separator},
  };
  for (const auto& [name, newName] : cases) {
    SCOPED_TRACE(name + " -> " + newName);
    // One preview serves the whole table, since a refused rename leaves a.txt in place for the
    // next case.
    platform::Status previewed = preview.RenameNoReplace(dir, name, newName);
    platform::Status done = real.RenameNoReplace(dir, name, newName);
    EXPECT_FALSE(previewed.ok());
    EXPECT_EQ(previewed.reason, done.reason);
  }
  EXPECT_EQ(folder.names(), std::set<std::string>{"a.txt"});
  // The longest name that passes: 255 bytes is accepted, 256 in the table is refused. It comes
  // last because a.txt then bears another name in the preview.
  EXPECT_TRUE(preview.RenameNoReplace(dir, "a.txt", std::string(255, 'n')).ok());
}

TEST_F(Preview, ARenamedFolderListsNothingUnderItsOldPath) {
  folder.createDir("old/inner");
  folder.createFile("old/inner/f.txt");
  // Listable before the rename, so the refusals below can only come from the rename.
  ASSERT_TRUE(preview.CanListFolder(folder / "old/"));
  ASSERT_TRUE(preview.RenameNoReplace(dir, "old", "new").ok());

  EXPECT_FALSE(preview.CanListFolder(folder / "old/"));
  EXPECT_TRUE(preview.ListFolder(folder / "old/", "*").empty());
  // inner was not renamed itself; its path is gone because a folder above it was.
  EXPECT_TRUE(preview.ListFolder(folder / "old/inner/", "*").empty());
  EXPECT_FALSE(preview.Exists(folder / "old/inner/", "f.txt"));
  EXPECT_FALSE(preview.SetAttributes(folder / "old/inner/", "f.txt", platform::kHidden).ok());
  EXPECT_TRUE(real.CanListFolder(folder / "old/inner/"));
}

TEST_F(Preview, LaterListingsShowTheNewNamesAndFlags) {
  folder.createFile("b.txt");
  folder.createFile("c.log");
  folder.createFile("d.txt");
  ASSERT_TRUE(preview.RenameNoReplace(dir, "c.log", "a.txt").ok());
  ASSERT_TRUE(preview.RenameNoReplace(dir, "d.txt", "d.log").ok());
  ASSERT_TRUE(preview.SetAttributes(dir, "b.txt", platform::kHidden | platform::kReadOnly).ok());

  // The mask applies to the previewed names: c.log enters as a.txt and d.txt drops out as d.log.
  // The order follows them too, so a.txt comes before b.txt.
  std::vector<ListedEntry> listed = preview.ListFolder(dir, "*.txt");
  EXPECT_EQ(NamesOf(listed), (std::vector<std::string>{"a.txt", "b.txt"}));
  ASSERT_EQ(listed.size(), 2u);
  // Only the two flags set above are compared, as the system may list others with them.
  EXPECT_EQ(listed[1].attributes & (platform::kHidden | platform::kReadOnly),
            platform::kHidden | platform::kReadOnly);
  EXPECT_EQ(NamesOf(real.ListFolder(dir, "*.txt")), (std::vector<std::string>{"b.txt", "d.txt"}));
  EXPECT_EQ(NamesOf(real.ListFolder(dir, "b.txt"))[0], "b.txt");
  EXPECT_EQ(real.ListFolder(dir, "b.txt")[0].attributes & platform::kHidden, 0u);
}

TEST_F(Preview, AttributeChangesNeedAnEntryUnderThatName) {
  folder.createFile("a.txt");
  EXPECT_TRUE(preview.SetAttributes(dir, "a.txt", platform::kSystem).ok());
  EXPECT_EQ(preview.SetAttributes(dir, "missing.txt", platform::kSystem).reason,
            real.SetAttributes(dir, "missing.txt", platform::kSystem).reason);
  // From here the entry answers to b.txt alone, for flags as well as for renames.
  ASSERT_TRUE(preview.RenameNoReplace(dir, "a.txt", "b.txt").ok());
  EXPECT_TRUE(preview.SetAttributes(dir, "b.txt", platform::kArchive).ok());
  EXPECT_FALSE(preview.SetAttributes(dir, "a.txt", platform::kArchive).ok());
  EXPECT_EQ(preview.SetAttributes(dir, ".", platform::kArchive).reason,
            real.SetAttributes(dir, ".", platform::kArchive).reason);
}

TEST_F(Preview, ALinksOwnFlagsCannotBeSetAsOnTheRealFolder) {
  folder.createFile("target.txt");
  std::error_code error;
  // The error code overload does not throw, so a system that refuses links skips the test.
  std::filesystem::create_symlink("target.txt", testsupport::FsPath(folder / "link.txt"), error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  // The result is dropped; the call makes the flag changes below follow a listing that has met the
  // link.
  preview.ListFolder(dir, "*");
  EXPECT_EQ(preview.SetAttributes(dir, "link.txt", platform::kHidden).reason,
            real.SetAttributes(dir, "link.txt", platform::kHidden).reason);
  // Equal reasons alone would also hold if both calls succeeded, so failure is demanded
  // separately.
  EXPECT_FALSE(preview.SetAttributes(dir, "link.txt", platform::kHidden).ok());
  EXPECT_TRUE(preview.SetAttributes(dir, "target.txt", platform::kHidden).ok());
}

}  // namespace
}  // namespace quindova::run
