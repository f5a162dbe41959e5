// The file services on FAT volumes and SMB mounts, which this kernel cannot mount: each is
// made at the system-call seam from a real folder, with the magic number, ioctl numbers,
// attribute names and byte orders that the kernel's vfat and cifs drivers use.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/LinuxFileServices.h"
#include "platform/linux/SystemCalls.h"
#include "platform/tests/Listing.h"
#include "testsupport/linux/PosixTree.h"

namespace quindova::platform::linux_fs {
namespace {

using TempTree = testsupport::PosixTree;
using testsupport::WordOf;

constexpr std::uint32_t kExt4Magic = 0xEF53;
constexpr std::uint32_t kFatMagic = 0x4d44;
constexpr std::uint32_t kCifsMagic = 0xFF534D42;
constexpr std::uint32_t kSmb2Magic = 0xFE534D42;
constexpr unsigned long kFatGetAttributes = 0x80047210;  // _IOR('r', 0x10, __u32)
constexpr unsigned long kFatSetAttributes = 0x40047211;  // _IOW('r', 0x11, __u32)

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A volume that ignores letter case the way FAT and Windows servers do, reporting the magic
// number `magic`. Records every rename it is asked for.
class CaseBlindVolume : public SystemCalls {
 public:
  explicit CaseBlindVolume(std::uint32_t magic) : magic_(magic) {}
  std::vector<std::pair<std::string, std::string>> renames;

  int FStatFs(int fd, struct statfs* fs) override {
    const int done = SystemCalls::FStatFs(fd, fs);
    fs->f_type = static_cast<decltype(fs->f_type)>(magic_);
    return done;
  }
  int RenameAt2(int oldFd, const char* oldPath, int newFd, const char* newPath,
                unsigned flags) override {
    renames.emplace_back(oldPath, newPath);
    if ((flags & RENAME_NOREPLACE) && HoldsIgnoringCase(newFd, newPath)) {
      errno = EEXIST;
      return -1;
    }
    return SystemCalls::RenameAt2(oldFd, oldPath, newFd, newPath, flags);
  }

 private:
  static bool HoldsIgnoringCase(int dirFd, const char* name) {
    bool found = false;
    DIR* dir = ::fdopendir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY));
    while (dirent* entry = ::readdir(dir)) found = found || ::strcasecmp(entry->d_name, name) == 0;
    ::closedir(dir);
    return found;
  }

  std::uint32_t magic_;
};

// A FAT volume: each entry's attribute byte lives behind the FAT ioctls, kept here by inode
// number. As in the kernel, an ioctl on a descriptor opened with O_PATH fails, and the root
// folder takes no new attributes.
class FatVolume : public CaseBlindVolume {
 public:
  explicit FatVolume(std::uint32_t magic = kFatMagic) : CaseBlindVolume(magic) {}
  std::map<ino_t, std::uint32_t> attributes;
  ino_t root = 0;
  int ioctls = 0;

  int Ioctl(int fd, unsigned long request, std::uint32_t* word) override {
    ++ioctls;
    struct stat st {};
    if ((::fcntl(fd, F_GETFL) & O_PATH) || ::fstat(fd, &st) != 0) {
      errno = EBADF;
      return -1;
    }
    if (request == kFatGetAttributes) {
      *word = attributes[st.st_ino];
      return 0;
    }
    if (request == kFatSetAttributes) {
      if (st.st_ino == root) {
        errno = EINVAL;
        return -1;
      }
      attributes[st.st_ino] = *word | (S_ISDIR(st.st_mode) ? 0x10u : 0u);
      return 0;
    }
    errno = ENOTTY;
    return -1;
  }
};

// An SMB mount: the server's word in user.cifs.dosattrib, four bytes little-endian, kept here
// in a user attribute of another name.
class SmbVolume : public CaseBlindVolume {
 public:
  static constexpr const char* kKeptAs = "user.test.server-word";
  using CaseBlindVolume::CaseBlindVolume;

  long GetXattrAt(int dirFd, const char* path, int atFlags, const char* name, void* value,
                  std::size_t size) override {
    return SystemCalls::GetXattrAt(dirFd, path, atFlags, Kept(name), value, size);
  }
  int SetXattrAt(int dirFd, const char* path, int atFlags, const char* name, const void* value,
                 std::size_t size, int flags) override {
    if (std::string_view(name) == "user.cifs.dosattrib" && size != 4) {
      errno = EINVAL;
      return -1;
    }
    return SystemCalls::SetXattrAt(dirFd, path, atFlags, Kept(name), value, size, flags);
  }

 private:
  static const char* Kept(const char* name) {
    return std::string_view(name) == "user.cifs.dosattrib" ? kKeptAs : name;
  }
};

void SetServerWord(const std::string& path, std::string_view bytes) {
  ASSERT_EQ(::lsetxattr(path.c_str(), SmbVolume::kKeptAs, bytes.data(), bytes.size(), 0), 0);
}

std::string ServerWord(const std::string& path) {
  char bytes[16];
  const ssize_t size = ::lgetxattr(path.c_str(), SmbVolume::kKeptAs, bytes, sizeof bytes);
  return size < 0 ? "none" : std::string(bytes, static_cast<std::size_t>(size));
}

class FatVolumeTest : public ::testing::Test {
 protected:
  void SetAttribute(const std::string& name, std::uint32_t value) {
    fat.attributes[InodeOf(tree / name)] = value;
  }
  std::uint32_t Attribute(const std::string& name) { return fat.attributes[InodeOf(tree / name)]; }

  TempTree tree;
  FatVolume fat;
  LinuxFileServices files{fat};
};

TEST_F(FatVolumeTest, WordsComeFromTheAttributeByte) {
  const std::pair<const char*, std::uint32_t> rows[] = {
      {"readonly.txt", 0x21}, {"system.txt", 0x26}, {".dotted", 0x20},
      {"dir", 0x10},          {"archived", 0x30},   {"hidden", 0x12},
  };
  for (const auto& [name, value] : rows) {
    if (value & 0x10) {
      tree.createDir(name);
    } else {
      tree.createFile(name);
    }
    SetAttribute(name, value);
  }
  tree.createFile("plain.txt", "", 0444);  // read only is the byte's, never the mode's
  SetAttribute("plain.txt", 0);

  const auto listed = files.ListFolder(tree.path(), "*");
  for (const auto& [name, value] : rows) EXPECT_EQ(WordOf(listed, name), value) << name;
  EXPECT_EQ(WordOf(listed, "plain.txt"), 128u);
}

TEST_F(FatVolumeTest, SettingChangesTheFourFlagsOnly) {
  tree.createFile("a.txt", "", 0644);
  SetAttribute("a.txt", 0x66);  // with a bit beyond the four, which must stay
  tree.createDir("dir");
  SetAttribute("dir", 0x30);

  ASSERT_TRUE(files.SetAttributes(tree.path(), "a.txt", kReadOnly).ok());
  ASSERT_TRUE(files.SetAttributes(tree.path(), "dir", kHidden).ok());
  EXPECT_EQ(Attribute("a.txt"), 0x41u);
  EXPECT_EQ(Attribute("dir"), 0x12u);
  EXPECT_EQ(tree.mode("a.txt"), 0644u);
  EXPECT_EQ(tree.xattr("a.txt"), std::nullopt);
  EXPECT_EQ(tree.xattr("dir"), std::nullopt);
}

TEST_F(FatVolumeTest, ARefusedIoctlFailsWithTheSystemsReason) {
  tree.createDir("root");
  SetAttribute("root", 0x10);
  fat.root = InodeOf(tree / "root");
  const Status status = files.SetAttributes(tree.path(), "root", kHidden);
  EXPECT_EQ(status.code, EINVAL);
  EXPECT_EQ(status.reason, "Invalid argument");
  EXPECT_EQ(Attribute("root"), 0x10u);
}

TEST(SmbVolumeTest, WordsAndFlagsLiveInTheServersWordLittleEndian) {
  for (const std::uint32_t magic : {kCifsMagic, kSmb2Magic}) {
    TempTree tree;
    tree.createFile("a.txt", "", 0644);
    SetServerWord(tree / "a.txt", std::string("\x22\0\0\0", 4));
    tree.createFile(".big");
    SetServerWord(tree / ".big", std::string("\x20\x20\0\0", 4));
    tree.createFile("clear.txt");
    SetServerWord(tree / "clear.txt", std::string("\x27\0\0\0", 4));
    tree.createDir("dir");
    SetServerWord(tree / "dir", std::string("\x10\0\0\0", 4));
    SmbVolume smb(magic);
    LinuxFileServices files(smb);

    const auto listed = files.ListFolder(tree.path(), "*");
    EXPECT_EQ(WordOf(listed, "a.txt"), 0x22u);
    EXPECT_EQ(WordOf(listed, ".big"), 0x2020u);
    EXPECT_EQ(WordOf(listed, "dir"), 0x10u);

    ASSERT_TRUE(files.SetAttributes(tree.path(), "a.txt", kReadOnly).ok());
    ASSERT_TRUE(files.SetAttributes(tree.path(), ".big", kSystem).ok());
    ASSERT_TRUE(files.SetAttributes(tree.path(), "dir", kHidden).ok());
    // The server takes a word of 0 for "no change": no flags at all is sent as normal.
    ASSERT_TRUE(files.SetAttributes(tree.path(), "clear.txt", 0).ok());
    EXPECT_EQ(ServerWord(tree / "a.txt"), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(ServerWord(tree / ".big"), std::string("\x04\x20\0\0", 4));
    EXPECT_EQ(ServerWord(tree / "dir"), std::string("\x12\0\0\0", 4));
    EXPECT_EQ(ServerWord(tree / "clear.txt"), std::string("\x80\0\0\0", 4));
    EXPECT_EQ(tree.mode("a.txt"), 0644u);
    EXPECT_EQ(tree.xattr("a.txt"), std::nullopt);
  }
}

// The same calls on a volume of another magic number keep the rules of Linux file systems.
TEST(VolumeChoiceTest, OtherMagicNumbersKeepTheRulesOfLinuxFileSystems) {
  TempTree tree;
  tree.createFile(".dotted");
  tree.createFile("readonly.txt", "", 0444);
  SetServerWord(tree / "readonly.txt", std::string("\x02\0\0\0", 4));
  FatVolume ext4(kExt4Magic);
  ext4.attributes[InodeOf(tree / ".dotted")] = 0x20;
  SmbVolume alsoExt4(kExt4Magic);
  for (SystemCalls* calls : std::initializer_list<SystemCalls*>{&ext4, &alsoExt4}) {
    LinuxFileServices files(*calls);
    const auto listed = files.ListFolder(tree.path(), "*");
    EXPECT_EQ(WordOf(listed, ".dotted"), 34u);
    EXPECT_EQ(WordOf(listed, "readonly.txt"), 33u);
  }
  EXPECT_EQ(ext4.ioctls, 0);
}

TEST(WindowsVolumeNamesTest, NamesWindowsCannotOpenAreRefusedAndCaseGoesThroughATemporaryName) {
  for (const std::uint32_t magic : {kFatMagic, kCifsMagic, kSmb2Magic}) {
    TempTree tree;
    tree.createFile("report.txt", "r");
    CaseBlindVolume volume(magic);
    LinuxFileServices files(volume);
    for (const char* bad : {"a|b", "nul", "COM1.txt", "x<y", "end."}) {
      const Status status = files.RenameNoReplace(tree.path(), "report.txt", bad);
      EXPECT_EQ(status.reason, "not a valid name on this volume") << bad << " " << magic;
    }
    EXPECT_TRUE(volume.renames.empty());

    const Status upper = files.RenameNoReplace(tree.path(), "report.txt", "REPORT.TXT");
    ASSERT_TRUE(upper.ok()) << upper.reason;
    ASSERT_EQ(volume.renames.size(), 2u);
    EXPECT_TRUE(volume.renames[0].second.starts_with(".quindova-rename-"));
    EXPECT_EQ(volume.renames[1].second, "REPORT.TXT");
    EXPECT_EQ(tree.names(), std::set<std::string>{"REPORT.TXT"});
    EXPECT_EQ(tree.contents("REPORT.TXT"), "r");
  }
}

}  // namespace
}  // namespace quindova::platform::linux_fs
