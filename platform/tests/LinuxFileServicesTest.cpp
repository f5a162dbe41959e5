#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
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

using testsupport::NamesOf;
using TempTree = testsupport::PosixTree;
using testsupport::WordOf;

// Counts the calls that touch names, so a test can tell that none was made.
class CountingCalls : public SystemCalls {
 public:
  int count = 0;
  int OpenAt(int dirFd, const char* path, int flags) override {
    ++count;
    return SystemCalls::OpenAt(dirFd, path, flags);
  }
  int FStatAt(int dirFd, const char* path, struct stat* st, int flags) override {
    ++count;
    return SystemCalls::FStatAt(dirFd, path, st, flags);
  }
  int RenameAt2(int oldFd, const char* oldPath, int newFd, const char* newPath,
                unsigned flags) override {
    ++count;
    return SystemCalls::RenameAt2(oldFd, oldPath, newFd, newPath, flags);
  }
  int LinkAt(int oldFd, const char* oldPath, int newFd, const char* newPath, int flags) override {
    ++count;
    return SystemCalls::LinkAt(oldFd, oldPath, newFd, newPath, flags);
  }
  int MkdirAt(int dirFd, const char* path, mode_t mode) override {
    ++count;
    return SystemCalls::MkdirAt(dirFd, path, mode);
  }
  int SetXattrAt(int dirFd, const char* path, int atFlags, const char* name, const void* value,
                 std::size_t size, int flags) override {
    ++count;
    return SystemCalls::SetXattrAt(dirFd, path, atFlags, name, value, size, flags);
  }
};

// A file system that refuses RENAME_NOREPLACE, as some network and FUSE file systems do.
class NoReplaceRefused : public SystemCalls {
 public:
  int RenameAt2(int oldFd, const char* oldPath, int newFd, const char* newPath,
                unsigned flags) override {
    if (flags != 0) {
      errno = EINVAL;
      return -1;
    }
    return SystemCalls::RenameAt2(oldFd, oldPath, newFd, newPath, flags);
  }
};

// A file system that ignores ASCII letter case when it looks a name up, and keeps the case
// it was given when it stores one.
class CaseInsensitive : public SystemCalls {
 public:
  int FStatAt(int dirFd, const char* path, struct stat* st, int flags) override {
    return SystemCalls::FStatAt(dirFd, Resolve(dirFd, path).c_str(), st, flags);
  }
  int RenameAt2(int oldFd, const char* oldPath, int newFd, const char* newPath,
                unsigned flags) override {
    const std::string target = Resolve(newFd, newPath);
    struct stat st {};
    if (SystemCalls::FStatAt(newFd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return -1;
    }
    return SystemCalls::RenameAt2(oldFd, Resolve(oldFd, oldPath).c_str(), newFd, newPath, flags);
  }

 private:
  static std::string Resolve(int dirFd, const char* name) {
    std::string found = name;
    DIR* dir = ::fdopendir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY));
    while (dirent* entry = ::readdir(dir)) {
      if (::strcasecmp(entry->d_name, name) == 0) found = entry->d_name;
    }
    ::closedir(dir);
    return found;
  }
};

// The same, where the second step of a case-only rename (from the temporary name to the new
// one) fails.
class CaseInsensitiveSecondStepFails : public CaseInsensitive {
 public:
  int RenameAt2(int oldFd, const char* oldPath, int newFd, const char* newPath,
                unsigned flags) override {
    if (std::string_view(oldPath).starts_with(".quindova-rename-") &&
        std::string_view(newPath) == "REPORT.TXT") {
      errno = EIO;
      return -1;
    }
    return CaseInsensitive::RenameAt2(oldFd, oldPath, newFd, newPath, flags);
  }
};

// Access denied, which permission bits alone cannot produce while the tests run as root.
class AccessDenied : public SystemCalls {
 public:
  int RenameAt2(int, const char*, int, const char*, unsigned) override { return Deny(); }
  int SetXattrAt(int, const char*, int, const char*, const void*, std::size_t, int) override {
    return Deny();
  }

 private:
  static int Deny() {
    errno = EACCES;
    return -1;
  }
};

// The permission change fails after the attribute has been written.
class ModeChangeFails : public SystemCalls {
 public:
  int FChmodAt2(int, const char*, mode_t, int) override {
    errno = EPERM;
    return -1;
  }
};

// A file system whose listing does not tell the entries' types, as some do.
class NoTypesListed : public SystemCalls {
 public:
  long GetDents64(int fd, void* buffer, std::size_t size) override {
    const long filled = SystemCalls::GetDents64(fd, buffer, size);
    for (long offset = 0; offset < filled;) {
      auto* entry = reinterpret_cast<dirent64*>(static_cast<char*>(buffer) + offset);
      entry->d_type = DT_UNKNOWN;
      offset += entry->d_reclen;
    }
    return filled;
  }
};

// A kernel older than getxattrat and its kin; counts the path-based calls used instead.
class NoXattrAt : public SystemCalls {
 public:
  int pathCalls = 0;
  long GetXattrAt(int, const char*, int, const char*, void*, std::size_t) override {
    return Missing();
  }
  int SetXattrAt(int, const char*, int, const char*, const void*, std::size_t, int) override {
    return Missing();
  }
  long LGetXattr(const char* path, const char* name, void* value, std::size_t size) override {
    ++pathCalls;
    return SystemCalls::LGetXattr(path, name, value, size);
  }
  int LSetXattr(const char* path, const char* name, const void* value, std::size_t size,
                int flags) override {
    ++pathCalls;
    return SystemCalls::LSetXattr(path, name, value, size, flags);
  }

 private:
  static int Missing() {
    errno = ENOSYS;
    return -1;
  }
};

class LinuxFileServicesTest : public ::testing::Test {
 protected:
  TempTree tree;
  LinuxFileServices files{RealSystemCalls()};
};

TEST_F(LinuxFileServicesTest, ListsDotEntriesFirstThenInNtfsOrder) {
  // Upper-cased UTF-16 order: "_" (0x5F) after the letters, É (0xC9) after "_", a character
  // beyond the BMP (surrogates 0xD83D...) next, then a stray byte (0xDCFF), then fullwidth Z.
  const std::vector<std::string> expected = {
      ".",     "..",          "a",  "B.txt",    "b.TXT",
      "c.txt", "Z",           "_x", "\xC3\xA9", "\xF0\x9F\x98\x80",
      "\xFF",  "\xEF\xBC\xBA"};
  for (std::size_t i = expected.size(); i-- > 2;) tree.createFile(expected[i]);
  EXPECT_EQ(NamesOf(files.ListFolder(tree.path(), "*.*")), expected);
}

TEST_F(LinuxFileServicesTest, ListsOnlyNamesThatMatchTheMask) {
  for (const char* name : {"a.txt", "B.TXT", "c.doc", "notes.txt.bak"}) tree.createFile(name);
  tree.createDir("old");
  tree.createDir("sub.txt");
  EXPECT_EQ(NamesOf(files.ListFolder(tree.path(), "*.txt")),
            (std::vector<std::string>{"a.txt", "B.TXT", "sub.txt"}));
  EXPECT_EQ(NamesOf(files.ListFolder(tree.path(), "*.")),
            (std::vector<std::string>{".", "..", "old"}));
  EXPECT_EQ(NamesOf(files.ListFolder(tree.path(), "c.doc")), (std::vector<std::string>{"c.doc"}));
  EXPECT_TRUE(files.ListFolder(tree.path(), "").empty());
  EXPECT_TRUE(files.ListFolder(tree.path(), "*.xyz").empty());
}

TEST_F(LinuxFileServicesTest, KeepsNamesByteForByte) {
  const std::string names[] = {"line\nbreak", "bad\xFE\xFF", "tab\there", "caf\xC3\xA9"};
  for (const std::string& name : names) tree.createFile(name);
  const auto listed = NamesOf(files.ListFolder(tree.path(), "*"));
  for (const std::string& name : names) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
  }
}

TEST_F(LinuxFileServicesTest, AttributeWordsComeFromTypePermissionsAndDosAttrib) {
  tree.createFile("plain.txt");
  tree.createFile("readonly.txt", "", 0444);
  tree.createFile("ownerwrite.txt", "", 0600);
  tree.createFile("nothing.txt", "", 0000);
  tree.createFile(".profile");
  tree.createFile("legacy.txt");
  tree.setXattr("legacy.txt", "0x6");  // hidden, system; no archive
  tree.createFile("legacynul.txt");
  tree.setXattr("legacynul.txt", std::string("0x20\0", 5));
  tree.createFile("samba.txt");
  tree.setXattr("samba.txt", std::string("\0\0\5\0\5\0\0\0\x11\0\0\0\x22\0\0\0", 16) +
                                 std::string(8, '\x01'));  // hidden, archive
  tree.createFile("cleared.txt");
  tree.setXattr("cleared.txt", "0x0");
  tree.createFile("readonlyflag.txt");
  tree.setXattr("readonlyflag.txt", "0x21");  // read only comes from the write bits instead
  tree.createFile("dirbit.txt");
  tree.setXattr("dirbit.txt", "0x10");  // the directory bit comes from the type alone
  tree.createFile("garbage.txt");
  tree.setXattr("garbage.txt", "hello");
  tree.createDir("folder");
  tree.createDir(".git");
  tree.createDir("flagged");
  tree.setXattr("flagged", "0x3");  // read only and hidden, for a folder from DOSATTRIB
  tree.createDir("archived");
  tree.setXattr("archived", "0x20");
  tree.createLink("tofile", "plain.txt");
  tree.createLink("tofolder", "folder");
  tree.createLink(".hiddenlink", "folder");
  tree.createLink("dangling", "nowhere");
  ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0644), 0);

  const auto listed = files.ListFolder(tree.path(), "*.*");
  const std::pair<const char*, std::uint32_t> expected[] = {
      {".", 16},
      {"..", 16},
      {"plain.txt", 32},
      {"readonly.txt", 33},
      {"ownerwrite.txt", 32},
      {"nothing.txt", 33},
      {".profile", 34},
      {"legacy.txt", 6},
      {"legacynul.txt", 32},
      {"samba.txt", 34},
      {"cleared.txt", 128},
      {"readonlyflag.txt", 32},
      {"dirbit.txt", 128},
      {"garbage.txt", 32},
      {"folder", 16},
      {".git", 18},
      {"flagged", 19},
      {"archived", 48},
      {"tofile", 1024},
      {"tofolder", 1040},
      {".hiddenlink", 1042},
      {"dangling", 1024},
      {"pipe", 32},
  };
  EXPECT_EQ(listed.size(), std::size(expected));
  for (const auto& [name, word] : expected) EXPECT_EQ(WordOf(listed, name), word) << name;
}

TEST_F(LinuxFileServicesTest, TypesUntoldByTheListingComeFromTheEntryItself) {
  tree.createFile("readonly.txt", "", 0444);
  tree.createFile("flagged.txt");
  tree.setXattr("flagged.txt", "0x4");
  tree.createDir(".hidden");
  tree.createDir("flagged");
  tree.setXattr("flagged", "0x1");
  tree.createLink("tofolder", "flagged");
  NoTypesListed calls;
  LinuxFileServices untyped(calls);
  const auto listed = untyped.ListFolder(tree.path(), "*");
  EXPECT_EQ(WordOf(listed, "."), 16u);
  EXPECT_EQ(WordOf(listed, "readonly.txt"), 33u);
  EXPECT_EQ(WordOf(listed, "flagged.txt"), 4u);
  EXPECT_EQ(WordOf(listed, ".hidden"), 18u);
  EXPECT_EQ(WordOf(listed, "flagged"), 17u);
  EXPECT_EQ(WordOf(listed, "tofolder"), 1040u);
}

// The subfolders of the folder listed last are probed relative to it, with the same answers.
TEST_F(LinuxFileServicesTest, ProbesTheListedFoldersSubfoldersLikeAnyFolder) {
  tree.createDir("sub/deeper");
  tree.createFile("file.txt");
  tree.createLink("tosub", "sub");
  files.ListFolder(tree.path(), "*");
  const std::pair<std::string, bool> rows[] = {
      {"sub/", true},       {"sub/deeper/", true}, {"tosub/", true},   {"./", true},
      {"file.txt/", false}, {"missing/", false},   {"sub/no/", false},
  };
  for (const auto& [folder, listable] : rows) {
    EXPECT_EQ(files.CanListFolder(tree / folder), listable) << folder;
  }
}

// A listing whose reading breaks off after its first part.
class ReadingBreaksOff : public SystemCalls {
 public:
  long GetDents64(int fd, void* buffer, std::size_t size) override {
    if (readsLeft_-- > 0) return SystemCalls::GetDents64(fd, buffer, size);
    errno = EIO;
    return -1;
  }

 private:
  int readsLeft_ = 1;
};

// A folder that cannot be read lists nothing and says why; one that is not there says only
// that, which the walk takes as nothing to treat.
TEST_F(LinuxFileServicesTest, AFolderThatCannotBeReadSaysWhyAndListsNothing) {
  tree.createFile("file.txt");
  for (const std::string& folder :
       {tree / "missing/", tree / "file.txt/", tree.path() + std::string("\0x/", 3)}) {
    Status status;
    EXPECT_TRUE(files.ListFolder(folder, "*.*", status).empty()) << folder;
    EXPECT_TRUE(status.noFolder()) << folder << ": " << status.reason;
    EXPECT_TRUE(files.ProbeFolder(folder).noFolder()) << folder;
  }
  tree.createDir("empty");
  Status status;
  EXPECT_EQ(NamesOf(files.ListFolder(tree / "empty/", "*.*", status)),
            (std::vector<std::string>{".", ".."}));
  EXPECT_TRUE(status.ok());

  // Part of a folder is never passed off as all of it.
  ReadingBreaksOff calls;
  LinuxFileServices breaking(calls);
  EXPECT_TRUE(breaking.ListFolder(tree.path(), "*", status).empty());
  EXPECT_EQ(status.code, EIO);
  EXPECT_EQ(status.reason, "Input/output error");
}

TEST_F(LinuxFileServicesTest, RelativeFoldersStartAtTheCurrentFolder) {
  tree.createFile("a.txt");
  tree.createDir("sub");
  tree.createFile("sub/b.txt");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(tree.path());
  const auto here = NamesOf(files.ListFolder("", "*.txt"));
  const auto below = NamesOf(files.ListFolder("sub/", "*.txt"));
  const Status renamed = files.RenameNoReplace("sub/", "b.txt", "c.txt");
  std::filesystem::current_path(previous);

  EXPECT_EQ(here, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(below, std::vector<std::string>{"b.txt"});
  EXPECT_TRUE(renamed.ok()) << renamed.reason;
  EXPECT_EQ(tree.names("sub"), (std::set<std::string>{"c.txt"}));
}

TEST_F(LinuxFileServicesTest, SetAttributesKeepsFilePermissionsInStep) {
  tree.createFile("a.txt", "", 0644);
  ASSERT_TRUE(files.SetAttributes(tree.path(), "a.txt", kHidden).ok());
  EXPECT_EQ(tree.xattr("a.txt"), "0x2");
  EXPECT_EQ(tree.mode("a.txt"), 0644u);
  EXPECT_EQ(WordOf(files.ListFolder(tree.path(), "*"), "a.txt"), 2u);

  ASSERT_TRUE(files.SetAttributes(tree.path(), "a.txt", kReadOnly | kArchive | kSystem).ok());
  EXPECT_EQ(tree.xattr("a.txt"), "0x25");
  EXPECT_EQ(tree.mode("a.txt"), 0444u);
  EXPECT_EQ(WordOf(files.ListFolder(tree.path(), "*"), "a.txt"), 37u);

  // Write bits come back where a read bit is set, as far as the umask allows (022 here).
  const mode_t previousMask = ::umask(022);
  LinuxFileServices fresh(RealSystemCalls());
  const Status cleared = fresh.SetAttributes(tree.path(), "a.txt", 0);
  ::umask(previousMask);
  ASSERT_TRUE(cleared.ok()) << cleared.reason;
  EXPECT_EQ(tree.xattr("a.txt"), "0x0");
  EXPECT_EQ(tree.mode("a.txt"), 0644u);
  EXPECT_EQ(WordOf(files.ListFolder(tree.path(), "*"), "a.txt"), 128u);
}

// After a listing, flags are set by what the listing saw of each entry, which has to follow
// the entries through renames and through the permission changes made since.
TEST_F(LinuxFileServicesTest, FlagsAfterAListingUseTheCurrentEntrysPermissions) {
  const mode_t previousMask = ::umask(022);
  tree.createFile("a.txt", "", 0644);
  tree.createFile("b.txt", "", 0444);
  tree.createFile("d.txt", "", 0644);
  tree.createDir("sub");
  ::chmod((tree / "sub").c_str(), 0755);
  files.ListFolder(tree.path(), "*");

  // a.txt leaves its name to the read-only b.txt, whose write bits must then come back.
  ASSERT_TRUE(files.RenameNoReplace(tree.path(), "a.txt", "c.txt").ok());
  ASSERT_TRUE(files.SetAttributes(tree.path(), "c.txt", kReadOnly).ok());
  ASSERT_TRUE(files.RenameNoReplace(tree.path(), "b.txt", "a.txt").ok());
  const Status formerB = files.SetAttributes(tree.path(), "a.txt", kArchive);
  // d.txt made read only and then not: its write bit comes back.
  ASSERT_TRUE(files.SetAttributes(tree.path(), "d.txt", kReadOnly).ok());
  const Status again = files.SetAttributes(tree.path(), "d.txt", kHidden);
  const Status folder = files.SetAttributes(tree.path(), "sub", kReadOnly);
  ::umask(previousMask);

  ASSERT_TRUE(formerB.ok()) << formerB.reason;
  ASSERT_TRUE(again.ok()) << again.reason;
  ASSERT_TRUE(folder.ok()) << folder.reason;
  EXPECT_EQ(tree.mode("a.txt"), 0644u);
  EXPECT_EQ(tree.xattr("a.txt"), "0x20");
  EXPECT_EQ(tree.mode("c.txt"), 0444u);
  EXPECT_EQ(tree.mode("d.txt"), 0644u);
  EXPECT_EQ(tree.xattr("d.txt"), "0x2");
  EXPECT_EQ(tree.mode("sub"), 0755u);
  EXPECT_EQ(tree.xattr("sub"), "0x1");
}

// Folders listed ahead can each still be acted on after later listings, through their own
// listing; but once a folder is renamed, its old path names nothing, whatever was listed.
TEST_F(LinuxFileServicesTest, FoldersListedAheadStayUsableUntilRenamed) {
  for (const char* folder : {"one", "two", "three"}) {
    tree.createDir(folder);
    tree.createFile(std::string(folder) + "/a.txt", "", 0644);
  }
  for (const char* folder : {"one/", "two/", "three/"}) files.ListFolder(tree / folder, "*");

  EXPECT_TRUE(files.RenameNoReplace(tree / "one/", "a.txt", "b.txt").ok());
  EXPECT_TRUE(files.SetAttributes(tree / "one/", "b.txt", kReadOnly).ok());
  EXPECT_TRUE(files.SetAttributes(tree / "two/", "a.txt", kHidden).ok());
  EXPECT_EQ(tree.mode("one/b.txt"), 0444u);
  EXPECT_EQ(tree.xattr("two/a.txt"), "0x2");

  files.ListFolder(tree.path(), "*");
  ASSERT_TRUE(files.RenameNoReplace(tree.path(), "three", "renamed").ok());
  EXPECT_FALSE(files.SetAttributes(tree / "three/", "a.txt", kHidden).ok());
  EXPECT_FALSE(files.RenameNoReplace(tree / "three/", "a.txt", "c.txt").ok());
  EXPECT_EQ(tree.names("renamed"), std::set<std::string>{"a.txt"});
}

// Once a run is over its folders are let go: a folder put in place of a listed one since is
// the one the next call acts on.
TEST_F(LinuxFileServicesTest, ForgottenFoldersAreFoundByTheirPathsAgain) {
  tree.createDir("one");
  tree.createFile("one/a.txt");
  files.ListFolder(tree / "one/", "*");
  ASSERT_EQ(::rename((tree / "one").c_str(), (tree / "old").c_str()), 0);
  tree.createDir("one");
  tree.createFile("one/a.txt");

  files.ForgetFolders();
  ASSERT_TRUE(files.RenameNoReplace(tree / "one/", "a.txt", "b.txt").ok());
  EXPECT_EQ(tree.names("one"), std::set<std::string>{"b.txt"});
  EXPECT_EQ(tree.names("old"), std::set<std::string>{"a.txt"});
}

// A process out of descriptors, as with many services each keeping folders open: the next
// open, or every open from now on. Counts the descriptors the services hold, under a limit
// of 64 open files.
class OutOfDescriptors : public SystemCalls {
 public:
  bool refuseNext = false;
  bool refuseAll = false;
  int held = 0;

  int OpenAt(int dirFd, const char* path, int flags) override {
    if (refuseAll || std::exchange(refuseNext, false)) {
      errno = EMFILE;
      return -1;
    }
    const int fd = SystemCalls::OpenAt(dirFd, path, flags);
    if (fd >= 0) ++held;
    return fd;
  }
  int Close(int fd) override {
    --held;
    return SystemCalls::Close(fd);
  }
  int GetOpenFileLimit(struct rlimit* limit) override {
    limit->rlim_cur = limit->rlim_max = 64;
    return 0;
  }
};

// With no descriptor left, the kept folders are let go so that the next folder still lists
// and its subfolders are still probed; those folders are then found by their paths. When
// none can be had at all, the listing says so.
TEST_F(LinuxFileServicesTest, KeptFoldersMakeWayWhenDescriptorsRunOut) {
  OutOfDescriptors calls;
  LinuxFileServices services(calls);
  for (const char* folder : {"one", "two", "two/sub"}) tree.createDir(folder);
  for (const char* file : {"one/a.txt", "two/a.txt"}) tree.createFile(file);
  services.ListFolder(tree / "one/", "*");
  calls.refuseNext = true;
  EXPECT_EQ(NamesOf(services.ListFolder(tree / "two/", "*")),
            (std::vector<std::string>{".", "..", "a.txt", "sub"}));
  calls.refuseNext = true;
  EXPECT_TRUE(services.ProbeFolder(tree / "two/sub/").ok());
  EXPECT_TRUE(services.RenameNoReplace(tree / "one/", "a.txt", "b.txt").ok());
  EXPECT_TRUE(services.RenameNoReplace(tree / "two/", "a.txt", "b.txt").ok());
  EXPECT_EQ(tree.names("one"), std::set<std::string>{"b.txt"});
  EXPECT_EQ(tree.names("two"), (std::set<std::string>{"b.txt", "sub"}));

  calls.refuseAll = true;
  Status status;
  EXPECT_TRUE(services.ListFolder(tree / "one/", "*", status).empty());
  EXPECT_EQ(status.code, EMFILE);
  EXPECT_EQ(services.ProbeFolder(tree / "two/sub/").code, EMFILE);
}

// The folders kept open are the instance's share of the files the process may open, and no
// more instances work at once than can each keep one.
TEST_F(LinuxFileServicesTest, KeptFoldersFitTheLimitOfOpenFiles) {
  OutOfDescriptors calls;  // a limit of 64, of which 44 go to the services
  LinuxFileServices services(calls);
  EXPECT_EQ(services.MostInstancesAtOnce(), 11u);
  for (int i = 0; i < 50; ++i) tree.createDir("d" + std::to_string(i));
  for (const auto& [instances, mostHeld] :
       {std::pair{1u, 41}, std::pair{4u, 8}, std::pair{11u, 1}}) {
    services.ShareListings(instances);
    for (int i = 0; i < 50; ++i) {
      services.ListFolder(tree / ("d" + std::to_string(i) + "/"), "*");
      ASSERT_LE(calls.held, mostHeld) << instances << " instances";
    }
    EXPECT_EQ(calls.held, mostHeld) << instances << " instances";
  }
}

// Folders deeper than the longest path the kernel takes are reached part by part, or from a
// kept folder above them, and their entries' flags go through the entries themselves where
// a kernel lacks the calls relative to a folder.
TEST_F(LinuxFileServicesTest, FoldersBelowTheLongestPathAreReached) {
  const std::vector<std::string> folders = tree.createDeep(24, std::string(200, 'd'), "a.txt");
  ASSERT_EQ(folders.size(), 24u);
  const std::string& deepest = folders.back();
  ASSERT_GT(deepest.size(), std::size_t{PATH_MAX});

  NoXattrAt calls;
  LinuxFileServices old(calls);
  ASSERT_TRUE(old.ProbeFolder(deepest).ok());
  ASSERT_TRUE(old.SetAttributes(deepest, "a.txt", kHidden | kSystem).ok());
  EXPECT_TRUE(old.RenameNoReplace(deepest, "a.txt", "b.txt").ok());
  Status status;
  EXPECT_EQ(WordOf(old.ListFolder(deepest, "*", status), "b.txt"), 6u);
  EXPECT_TRUE(status.ok()) << status.reason;

  // From the folder above, kept by its listing.
  files.ListFolder(folders[22], "*");
  EXPECT_EQ(NamesOf(files.ListFolder(deepest, "*", status)),
            (std::vector<std::string>{".", "..", "b.txt"}));
  std::vector<bool> held(24, true);
  held.back() = false;
  EXPECT_EQ(tree.holdEach(folders, "a.txt"), held);
}

// A big folder's words read over several threads are the words one thread reads: flags kept
// in attributes, read only from permission bits, folders, links, and files with two names.
TEST_F(LinuxFileServicesTest, ABigListingSharedOverThreadsReadsTheSameWords) {
  for (int i = 0; i < 6000; ++i) {
    const std::string name = "f" + std::to_string(i);
    switch (i % 6) {
      case 0:
        tree.createFile(name, "", 0444);
        break;
      case 1:
        tree.createFile(name);
        tree.setXattr(name, "0x2");
        break;
      case 2:
        tree.createDir(name);
        break;
      case 3:
        ASSERT_EQ(::symlink("f0", (tree / name).c_str()), 0);
        break;
      case 4:
        ASSERT_EQ(::link((tree / "f0").c_str(), (tree / name).c_str()), 0);
        break;
      default:
        tree.createFile(name);
        break;
    }
  }
  const auto listWith = [&](unsigned threads) {
    LinuxFileServices services(RealSystemCalls());
    services.ShareListings(threads);
    std::vector<std::string> seen;
    for (const ListedEntry& entry : services.ListFolder(tree.path(), "*")) {
      seen.push_back(entry.name + " " + std::to_string(entry.attributes) +
                     (entry.mayBeShared ? " shared" : ""));
    }
    return seen;
  };
  const std::vector<std::string> one = listWith(1);
  ASSERT_EQ(one.size(), 6002u);
  EXPECT_EQ(listWith(2), one);
  EXPECT_EQ(listWith(4), one);
}

// Holds the reading of one entry's word until the test lets it go.
class HeldAtOneName : public SystemCalls {
 public:
  explicit HeldAtOneName(std::string name)
      : name_(std::move(name)), released_(release_.get_future()) {}
  // Called by the test's thread alone.
  void Release() {
    if (std::exchange(releasedOnce_, true)) return;
    release_.set_value();
  }
  int FStatAt(int dirFd, const char* path, struct stat* st, int flags) override {
    if (name_ == path) released_.wait();
    return SystemCalls::FStatAt(dirFd, path, st, flags);
  }

 private:
  const std::string name_;
  std::promise<void> release_;
  std::shared_future<void> released_;
  bool releasedOnce_ = false;
};

// A big folder of 9,000 files: every third a further name of f0, every third read-only.
void MakeBigFolderWithFurtherNames(const TempTree& tree) {
  for (int i = 0; i < 9000; ++i) {
    const std::string name = "f" + std::to_string(i);
    if (i % 3 == 1) {
      ASSERT_EQ(::link((tree / "f0").c_str(), (tree / name).c_str()), 0);
    } else {
      tree.createFile(name, "", i % 3 == 0 ? 0444 : 0644);
    }
  }
}

// Each entry's name, word and whether it may bear further names.
std::vector<std::string> WordsOf(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> seen;
  for (const ListedEntry& entry : entries) {
    seen.push_back(entry.name + " " + std::to_string(entry.attributes) +
                   (entry.mayBeShared ? " shared" : ""));
  }
  return seen;
}

// A big folder's words read after its names, while the caller renames an entry it has the
// word of, are the words read with the names: a link to the folder renamed still shows a
// link to a folder, since the rename could not change what it showed at the listing.
TEST_F(LinuxFileServicesTest, WordsReadAfterTheNamesAreTheListingsWords) {
  tree.createDir("a_dir");
  ASSERT_EQ(::symlink("a_dir", (tree / "zz_link").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(MakeBigFolderWithFurtherNames(tree));
  const std::vector<std::string> listed = WordsOf(files.ListFolder(tree.path(), "*"));

  std::shared_ptr<WordsToCome> later;
  Status status;
  EXPECT_EQ(WordsOf(files.ListFolderEarly(tree.path(), "*", status, later)), listed);
  EXPECT_FALSE(later) << "one thread at work reads the words with the names";

  HeldAtOneName calls("f8000");
  LinuxFileServices services(calls);
  // A failed assertion still lets the held thread go before the services wait for it.
  const std::shared_ptr<void> releaseAtEnd(nullptr, [&](void*) { calls.Release(); });
  services.ShareListings(2);
  std::vector<ListedEntry> entries = services.ListFolderEarly(tree.path(), "*", status, later);
  ASSERT_TRUE(later);
  ASSERT_EQ(entries[2].name, "a_dir");
  later->Fill(entries, 3);
  EXPECT_TRUE(services.RenameNoReplace(tree.path(), "a_dir", "b_dir").ok());
  calls.Release();
  later->Fill(entries, entries.size());
  EXPECT_EQ(WordsOf(entries), listed);
}

// Read from the end backwards, for a caller that takes a folder's changes back last first: the
// last entries' words come first, and a rename of one of them (a folder a link points to)
// changes no word still to come.
TEST_F(LinuxFileServicesTest, WordsReadFromTheEndAreTheListingsWords) {
  ASSERT_EQ(::symlink("zz_dir", (tree / "a_link").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(MakeBigFolderWithFurtherNames(tree));
  tree.createDir("zz_dir");
  const std::vector<std::string> listed = WordsOf(files.ListFolder(tree.path(), "*"));

  // Held at an entry near the listing's start, which comes near the end of this reading.
  HeldAtOneName calls("f10");
  LinuxFileServices services(calls);
  const std::shared_ptr<void> releaseAtEnd(nullptr, [&](void*) { calls.Release(); });
  services.ShareListings(2);
  std::shared_ptr<WordsToCome> later;
  Status status;
  std::vector<ListedEntry> entries =
      services.ListFolderEarly(tree.path(), "*", status, later, WordOrder::kFromTheEnd);
  ASSERT_TRUE(later);
  ASSERT_EQ(entries.back().name, "zz_dir");
  later->Fill(entries, 1);
  EXPECT_EQ(entries.back().attributes, kDirectory);
  EXPECT_TRUE(services.RenameNoReplace(tree.path(), "zz_dir", "zz_dir2").ok());
  calls.Release();
  later->Fill(entries, entries.size());
  EXPECT_EQ(WordsOf(entries), listed);
}

// A caller may set flags on a listing's entries in any order, far apart.
TEST_F(LinuxFileServicesTest, FlagsAfterAListingInAnyOrder) {
  const mode_t previousMask = ::umask(022);
  for (int i = 0; i < 40; ++i) tree.createFile("f" + std::to_string(100 + i), "", 0644);
  tree.createFile("z-read-only", "", 0444);
  tree.createDir("a-folder");
  ::chmod((tree / "a-folder").c_str(), 0755);
  files.ListFolder(tree.path(), "*");

  const Status last = files.SetAttributes(tree.path(), "z-read-only", 0);
  const Status first = files.SetAttributes(tree.path(), "a-folder", kReadOnly);
  const Status middle = files.SetAttributes(tree.path(), "f120", kReadOnly);
  ::umask(previousMask);

  ASSERT_TRUE(last.ok() && first.ok() && middle.ok());
  EXPECT_EQ(tree.mode("z-read-only"), 0644u);
  EXPECT_EQ(tree.mode("a-folder"), 0755u);
  EXPECT_EQ(tree.mode("f120"), 0444u);
  EXPECT_EQ(tree.xattr("f120"), "0x1");
}

TEST_F(LinuxFileServicesTest, SetAttributesNeverChangesAFoldersPermissions) {
  tree.createDir("sub");
  ::chmod((tree / "sub").c_str(), 0755);
  ASSERT_TRUE(files.SetAttributes(tree.path(), "sub", kReadOnly | kHidden).ok());
  EXPECT_EQ(tree.mode("sub"), 0755u);
  EXPECT_EQ(tree.xattr("sub"), "0x3");
  EXPECT_EQ(WordOf(files.ListFolder(tree.path(), "*"), "sub"), 19u);
  ASSERT_TRUE(files.SetAttributes(tree.path(), "sub", 0).ok());
  EXPECT_EQ(WordOf(files.ListFolder(tree.path(), "*"), "sub"), 16u);
}

TEST_F(LinuxFileServicesTest, SetAttributesRefusesALinkAndLeavesItsTargetAlone) {
  tree.createFile("target.txt", "", 0644);
  tree.createLink("link", "target.txt");
  const Status status = files.SetAttributes(tree.path(), "link", kReadOnly);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.reason, "symbolic link");
  EXPECT_EQ(tree.mode("target.txt"), 0644u);
  EXPECT_EQ(tree.xattr("target.txt"), std::nullopt);
}

TEST_F(LinuxFileServicesTest, SetAttributesRefusesDotEntriesAndMissingEntries) {
  for (const char* name : {".", "..", "", "a/b"}) {
    EXPECT_FALSE(files.SetAttributes(tree.path(), name, kHidden).ok()) << name;
  }
  EXPECT_EQ(tree.xattr(""), std::nullopt);
  const Status missing = files.SetAttributes(tree.path(), "missing", kHidden);
  EXPECT_EQ(missing.code, ENOENT);
  EXPECT_EQ(missing.reason, "No such file or directory");
}

TEST_F(LinuxFileServicesTest, AFailedModeChangeRestoresTheEarlierFlags) {
  tree.createFile("flagged.txt", "", 0644);
  tree.setXattr("flagged.txt", "0x22");
  tree.createFile("bare.txt", "", 0644);
  ModeChangeFails calls;
  LinuxFileServices failing(calls);

  const Status flagged = failing.SetAttributes(tree.path(), "flagged.txt", kReadOnly);
  EXPECT_EQ(flagged.code, EPERM);
  EXPECT_EQ(tree.xattr("flagged.txt"), "0x22");
  EXPECT_EQ(tree.mode("flagged.txt"), 0644u);

  EXPECT_FALSE(failing.SetAttributes(tree.path(), "bare.txt", kReadOnly).ok());
  EXPECT_EQ(tree.xattr("bare.txt"), std::nullopt);
  EXPECT_EQ(tree.mode("bare.txt"), 0644u);

  // Without a change of mode there is nothing to undo.
  EXPECT_TRUE(failing.SetAttributes(tree.path(), "bare.txt", kHidden).ok());
  EXPECT_EQ(tree.xattr("bare.txt"), "0x2");
}

TEST_F(LinuxFileServicesTest, AccessDeniedIsReportedAndChangesNothing) {
  tree.createFile("a.txt", "a", 0644);
  AccessDenied calls;
  LinuxFileServices denied(calls);

  const Status attributes = denied.SetAttributes(tree.path(), "a.txt", kReadOnly);
  EXPECT_EQ(attributes.code, EACCES);
  EXPECT_EQ(attributes.reason, "Permission denied");
  EXPECT_EQ(tree.mode("a.txt"), 0644u);
  EXPECT_EQ(tree.xattr("a.txt"), std::nullopt);

  const Status renamed = denied.RenameNoReplace(tree.path(), "a.txt", "b.txt");
  EXPECT_EQ(renamed.code, EACCES);
  EXPECT_EQ(renamed.reason, "Permission denied");
  EXPECT_EQ(tree.names(), std::set<std::string>{"a.txt"});
}

TEST_F(LinuxFileServicesTest, WithoutXattrAtTheFlagsGoThroughPaths) {
  tree.createFile("a.txt");
  tree.createDir("sub");
  NoXattrAt calls;
  LinuxFileServices old(calls);
  ASSERT_TRUE(old.SetAttributes(tree.path(), "a.txt", kHidden | kSystem).ok());
  ASSERT_TRUE(old.SetAttributes(tree.path(), "sub", kReadOnly).ok());
  EXPECT_EQ(tree.xattr("a.txt"), "0x6");
  const auto listed = old.ListFolder(tree.path(), "*");
  EXPECT_EQ(WordOf(listed, "a.txt"), 6u);
  EXPECT_EQ(WordOf(listed, "sub"), 17u);
  EXPECT_GT(calls.pathCalls, 0);
}

TEST_F(LinuxFileServicesTest, RenamesFilesAndFoldersWithinTheirFolder) {
  tree.createFile("a.txt", "a");
  tree.createDir("old");
  tree.createFile("old/inside.txt", "in");
  files.ListFolder(tree.path(), "*.*");

  EXPECT_TRUE(files.RenameNoReplace(tree.path(), "a.txt", "b.txt").ok());
  EXPECT_TRUE(files.RenameNoReplace(tree.path(), "old", "new").ok());
  EXPECT_TRUE(files.RenameNoReplace(tree.path(), "b.txt", "b.txt").ok());
  EXPECT_EQ(tree.names(), (std::set<std::string>{"b.txt", "new"}));
  EXPECT_EQ(tree.contents("b.txt"), "a");
  EXPECT_EQ(tree.contents("new/inside.txt"), "in");
}

TEST_F(LinuxFileServicesTest, ACollisionReplacesNothing) {
  tree.createFile("a.txt", "a");
  tree.createFile("b.txt", "b");
  tree.createDir("full");
  tree.createFile("full/x", "x");
  tree.createDir("empty");

  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"a.txt", "b.txt"}, {"full", "empty"}, {"a.txt", "empty"}, {"empty", "a.txt"}}) {
    const Status status = files.RenameNoReplace(tree.path(), from, to);
    EXPECT_EQ(status.code, EEXIST) << from << " to " << to;
    EXPECT_EQ(status.reason, "name exists");
  }
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a.txt", "b.txt", "full", "empty"}));
  EXPECT_EQ(tree.contents("a.txt"), "a");
  EXPECT_EQ(tree.contents("b.txt"), "b");
  EXPECT_EQ(tree.names("full"), std::set<std::string>{"x"});
}

TEST_F(LinuxFileServicesTest, RefusesUnfitNamesBeforeAnyCall) {
  tree.createFile("a.txt");
  const struct {
    std::string name;
    std::string newName;
    const char* reason;
  } cases[] = {
      {"a.txt", "", "empty name"},
      {"a.txt", ".", "reserved name"},
      {"a.txt", "..", "reserved name"},
      {"a.txt", "sub/a.txt", "name contains /"},
      {"a.txt", "../a.txt", "name contains /"},
      {"a.txt", "/tmp/a.txt", "name contains /"},
      {"a.txt", std::string("b\0.txt", 6), "name contains a NUL byte"},
      {"a.txt", std::string(256, 'n'), "name too long"},
      {".", "x", "not for . or .."},
      {"..", "x", "not for . or .."},
      {"", "x", "empty name"},
      {"../a.txt", "x", "name contains /"},
  };
  CountingCalls calls;
  LinuxFileServices counted(calls);
  for (const auto& c : cases) {
    const Status status = counted.RenameNoReplace(tree.path(), c.name, c.newName);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason, c.reason) << c.name << " to " << c.newName;
  }
  EXPECT_EQ(calls.count, 0);
  EXPECT_EQ(tree.names(), std::set<std::string>{"a.txt"});

  // The longest name the file system allows still goes through.
  EXPECT_TRUE(counted.RenameNoReplace(tree.path(), "a.txt", std::string(255, 'n')).ok());
}

TEST_F(LinuxFileServicesTest, FallsBackWhenTheFileSystemRefusesNoReplace) {
  tree.createFile("a.txt", "a");
  tree.createFile("taken.txt", "t");
  tree.createDir("old");
  tree.createFile("old/inside.txt", "in");
  tree.createDir("emptyfolder");
  NoReplaceRefused calls;
  LinuxFileServices refused(calls);

  EXPECT_TRUE(refused.RenameNoReplace(tree.path(), "a.txt", "b.txt").ok());
  EXPECT_TRUE(refused.RenameNoReplace(tree.path(), "old", "new").ok());
  EXPECT_EQ(refused.RenameNoReplace(tree.path(), "b.txt", "taken.txt").reason, "name exists");
  EXPECT_EQ(refused.RenameNoReplace(tree.path(), "new", "emptyfolder").reason, "name exists");
  EXPECT_EQ(refused.RenameNoReplace(tree.path(), "new", "taken.txt").reason, "name exists");

  EXPECT_EQ(tree.names(), (std::set<std::string>{"b.txt", "taken.txt", "new", "emptyfolder"}));
  EXPECT_EQ(tree.contents("b.txt"), "a");
  EXPECT_EQ(tree.contents("taken.txt"), "t");
  EXPECT_EQ(tree.contents("new/inside.txt"), "in");
  EXPECT_TRUE(tree.names("emptyfolder").empty());
}

TEST_F(LinuxFileServicesTest, ChangesOnlyLetterCaseOnACaseInsensitiveFileSystem) {
  tree.createFile("report.txt", "r");
  tree.createFile("other.txt", "o");
  tree.createDir("folder");
  CaseInsensitive calls;
  LinuxFileServices insensitive(calls);

  const Status upper = insensitive.RenameNoReplace(tree.path(), "report.txt", "REPORT.TXT");
  EXPECT_TRUE(upper.ok()) << upper.reason;
  EXPECT_TRUE(insensitive.RenameNoReplace(tree.path(), "folder", "Folder").ok());
  // A name held by another entry is still a collision.
  EXPECT_EQ(insensitive.RenameNoReplace(tree.path(), "other.txt", "Report.txt").reason,
            "name exists");

  EXPECT_EQ(tree.names(), (std::set<std::string>{"REPORT.TXT", "other.txt", "Folder"}));
  EXPECT_EQ(tree.contents("REPORT.TXT"), "r");
  EXPECT_EQ(tree.contents("other.txt"), "o");
}

TEST_F(LinuxFileServicesTest, AFailedCaseOnlyRenameIsRolledBack) {
  tree.createFile("report.txt", "r");
  CaseInsensitiveSecondStepFails calls;
  LinuxFileServices insensitive(calls);
  const Status status = insensitive.RenameNoReplace(tree.path(), "report.txt", "REPORT.TXT");
  EXPECT_EQ(status.code, EIO);
  EXPECT_EQ(status.reason, "Input/output error");
  EXPECT_EQ(tree.names(), std::set<std::string>{"report.txt"});
  EXPECT_EQ(tree.contents("report.txt"), "r");
}

TEST_F(LinuxFileServicesTest, HardLinksThatDifferInCaseAreACollision) {
  tree.createFile("a", "a");
  ASSERT_EQ(::link((tree / "a").c_str(), (tree / "A").c_str()), 0);
  EXPECT_EQ(files.RenameNoReplace(tree.path(), "a", "A").reason, "name exists");
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a", "A"}));
}

TEST_F(LinuxFileServicesTest, ExistsNeverFollowsALink) {
  tree.createFile("a.txt");
  tree.createLink("dangling", "nowhere");
  EXPECT_TRUE(files.Exists(tree.path(), "a.txt"));
  EXPECT_TRUE(files.Exists(tree.path(), "dangling"));
  EXPECT_FALSE(files.Exists(tree.path(), "b.txt"));
  EXPECT_FALSE(files.Exists(tree.path(), ""));
  EXPECT_FALSE(files.Exists(tree.path(), "../" + tree.path()));
  EXPECT_FALSE(files.Exists(tree / "missing/", "a.txt"));
}

TEST_F(LinuxFileServicesTest, WorksOnFoldersOtherThanTheOneListedLast) {
  tree.createDir("one");
  tree.createDir("two");
  tree.createFile("one/a.txt");
  tree.createFile("two/b.txt");
  files.ListFolder(tree / "one/", "*");
  EXPECT_TRUE(files.RenameNoReplace(tree / "two/", "b.txt", "c.txt").ok());
  EXPECT_TRUE(files.SetAttributes(tree / "two/", "c.txt", kHidden).ok());
  EXPECT_TRUE(files.RenameNoReplace(tree / "one/", "a.txt", "d.txt").ok());
  EXPECT_EQ(tree.names("one"), std::set<std::string>{"d.txt"});
  EXPECT_EQ(tree.names("two"), std::set<std::string>{"c.txt"});
  EXPECT_EQ(tree.xattr("two/c.txt"), "0x2");
}

}  // namespace
}  // namespace quindova::platform::linux_fs
