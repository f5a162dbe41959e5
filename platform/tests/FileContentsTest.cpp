#include "platform/FileContents.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/LinuxFileContents.h"
#include "platform/linux/SystemCalls.h"
#include "testsupport/linux/PosixTree.h"

namespace quindova::platform {
namespace {

using testsupport::ReadFile;
using TempTree = testsupport::PosixTree;

class FileContents : public ::testing::Test {
 protected:
  TempTree folder;
};

TEST_F(FileContents, ReadingHonoursTheSizeCap) {
  std::string path = folder.createFile("ten", "0123456789");
  std::string read = "stale";
  EXPECT_TRUE(ReadWholeFile(path, 10, read).ok());
  EXPECT_EQ(read, "0123456789");

  Status tooLong = ReadWholeFile(path, 9, read);
  EXPECT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.reason, "longer than 9 bytes");
  EXPECT_EQ(read, "");

  EXPECT_TRUE(ReadFileHead(path, 4, read).ok());
  EXPECT_EQ(read, "0123");
}

TEST_F(FileContents, ReadingFailsClearlyOnWhatIsNoFile) {
  folder.createDir("sub");
  const std::pair<std::string, std::string> cases[] = {
      {"missing", "no such file"},
      {"sub", "is a folder"},
      {"missing/below", "no such file"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    std::string read = "stale";
    Status status = ReadWholeFile(folder / name, 100, read);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason, reason);
    EXPECT_EQ(read, "");
  }
}

TEST_F(FileContents, ReplacingCreatesOrReplacesAndKeepsThePermissionBits) {
  std::string path = folder / "new";
  ASSERT_TRUE(ReplaceFileSafely(path, "first").ok());
  EXPECT_EQ(ReadFile(path), "first");

  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFileSafely(path, std::string("sec\0nd", 6)).ok());
  EXPECT_EQ(ReadFile(path), std::string("sec\0nd", 6));
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.names(), std::set<std::string>{"new"});
}

TEST_F(FileContents, FailedReplaceKeepsTheOldFileAndLeavesNoTemporaryFile) {
  folder.createDir("sub");
  folder.createFile("sub/inside", "kept");
  const std::pair<std::string, std::string> cases[] = {
      {"sub", "is a folder"},
      {"sub/", "is a folder"},
      {"missing/file", "no such folder"},
      {"", "empty file name"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    Status status = ReplaceFileSafely(name.empty() ? name : folder / name, "new");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason, reason);
  }
  EXPECT_EQ(folder.names(), std::set<std::string>{"sub"});
  EXPECT_EQ(folder.names("sub"), std::set<std::string>{"inside"});
  EXPECT_EQ(folder.contents("sub/inside"), "kept");
}

// ---- Saving over a file that is there already: its permissions, owner and names count ----

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kNote = "user.note";
constexpr std::string_view kOldContent = "the old profile, longer than the new one";
constexpr std::string_view kNewContent = "new";

// An access ACL that grants what `mode` grants, plus the mode's group bits to user 1: the
// file's mode stays as it is, and the file carries an ACL that a copy would have to keep.
std::string AccessAclFor(mode_t mode) {
  std::string acl;
  const auto put32 = [&acl](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) acl.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto entry = [&](std::uint16_t tag, mode_t perm, std::uint32_t id) {
    acl.push_back(static_cast<char>(tag & 0xFF));
    acl.push_back(static_cast<char>(tag >> 8));
    acl.push_back(static_cast<char>(perm & 7));
    acl.push_back(0);
    put32(id);
  };
  put32(2);                            // the format's version
  entry(0x01, mode >> 6, UINT32_MAX);  // owner
  entry(0x02, mode >> 3, 1);           // user 1
  entry(0x04, mode >> 3, UINT32_MAX);  // owning group
  entry(0x10, mode >> 3, UINT32_MAX);  // mask
  entry(0x20, mode, UINT32_MAX);       // others
  return acl;
}

std::optional<std::string> AttributeOf(const std::string& path, const char* name) {
  char value[256];
  ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

// What a file is, as far as a save must keep it.
struct Identity {
  ino_t inode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  std::optional<std::string> note;
  std::optional<std::string> acl;
};

std::optional<Identity> IdentityOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_ino,
                  info.st_uid,
                  info.st_gid,
                  info.st_mode & 07777,
                  info.st_nlink,
                  AttributeOf(path, kNote),
                  AttributeOf(path, kAccessAcl)};
}

struct Nobody {
  uid_t uid;
  gid_t gid;
};

std::optional<Nobody> FindNobody() {
  const struct passwd* user = ::getpwnam("nobody");
  if (user == nullptr) return std::nullopt;
  return Nobody{user->pw_uid, user->pw_gid};
}

// Runs `save` in a child process that has dropped every privilege and become the user
// nobody, so that the kernel checks it as any ordinary user; gives its outcome, or nothing
// when the child could not drop to nobody.
std::optional<Status> RunAsNobody(const Nobody& nobody, const std::function<Status()>& save) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    const bool dropped = ::setgroups(0, nullptr) == 0 &&
                         ::setresgid(nobody.gid, nobody.gid, nobody.gid) == 0 &&
                         ::setresuid(nobody.uid, nobody.uid, nobody.uid) == 0;
    if (!dropped) ::_exit(1);
    const Status status = save();
    std::string message = std::to_string(status.code) + ":" + status.reason;
    ::_exit(::write(pipeFds[1], message.data(), message.size()) ==
                    static_cast<ssize_t>(message.size())
                ? 0
                : 1);
  }
  ::close(pipeFds[1]);
  std::string message;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int waitStatus = 0;
  if (child < 0 || ::waitpid(child, &waitStatus, 0) != child || !WIFEXITED(waitStatus) ||
      WEXITSTATUS(waitStatus) != 0) {
    return std::nullopt;
  }
  const std::size_t colon = message.find(':');
  return Status::Failure(std::stoi(message.substr(0, colon)), message.substr(colon + 1));
}

enum class Who { kRoot, kNobody };
enum class Outcome {
  kReplaced,   // a new file took the old one's name
  kInPlace,    // the same file holds the new content
  kUntouched,  // nothing was written
  kCreated,    // there was no file; now there is
  kNoFile,     // there was no file, and there still is none
};

// Saving as an ordinary user over files of every kind of ownership and permission, and as
// root, which may write any file and set any owner. Whatever the way, the file keeps its
// mode, owner, group, attributes and ACL; a link named as the target is written through.
TEST(SavingOverAFile, RespectsItsPermissionsOwnerAndNames) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to set up files of two owners";
  const std::optional<Nobody> nobody = FindNobody();
  if (!nobody) GTEST_SKIP() << "this system has no user nobody";

  struct Row {
    const char* what;
    Who saver;
    Who folderOwner;
    mode_t folderMode;
    Who fileOwner;
    mode_t fileMode;     // 0: there is no file
    bool secondName;     // the file has a hard link in the same folder
    bool throughLink;    // the save names a symbolic link to the file
    const char* reason;  // "" when the save succeeds
    Outcome outcome;
  };
  const Row rows[] = {
      {"own write-protected file", Who::kNobody, Who::kNobody, 0755, Who::kNobody, 0444, false,
       false, "access denied", Outcome::kUntouched},
      {"another's file, not writable", Who::kNobody, Who::kNobody, 0755, Who::kRoot, 0644, false,
       false, "access denied", Outcome::kUntouched},
      {"through a link to a write-protected file", Who::kNobody, Who::kNobody, 0755, Who::kNobody,
       0444, false, true, "access denied", Outcome::kUntouched},
      {"new file in a folder not writable", Who::kNobody, Who::kRoot, 0755, Who::kNobody, 0, false,
       false, "access denied", Outcome::kNoFile},
      {"own file, own folder", Who::kNobody, Who::kNobody, 0755, Who::kNobody, 0640, false, false,
       "", Outcome::kReplaced},
      {"new file, own folder", Who::kNobody, Who::kNobody, 0755, Who::kNobody, 0, false, false, "",
       Outcome::kCreated},
      {"own file in a folder not writable", Who::kNobody, Who::kRoot, 0755, Who::kNobody, 0644,
       false, false, "", Outcome::kInPlace},
      {"another's writable file in a sticky folder", Who::kNobody, Who::kRoot, 01777, Who::kRoot,
       0666, false, false, "", Outcome::kInPlace},
      {"another's writable file, own folder", Who::kNobody, Who::kNobody, 0755, Who::kRoot, 0666,
       false, false, "", Outcome::kInPlace},
      {"own file with a second name", Who::kNobody, Who::kNobody, 0755, Who::kNobody, 0600, true,
       false, "", Outcome::kInPlace},
      {"through a link, own folder", Who::kNobody, Who::kNobody, 0755, Who::kNobody, 0644, false,
       true, "", Outcome::kReplaced},
      {"through a link, sticky folder", Who::kNobody, Who::kRoot, 01777, Who::kRoot, 0666, false,
       true, "", Outcome::kInPlace},
      {"root over a user's write-protected file", Who::kRoot, Who::kNobody, 0755, Who::kNobody,
       0444, false, false, "", Outcome::kReplaced},
      {"root over a file with a second name", Who::kRoot, Who::kRoot, 0755, Who::kNobody, 0640,
       true, false, "", Outcome::kInPlace},
  };

  TempTree tree;
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  const auto idOf = [&](Who who) { return who == Who::kRoot ? 0u : nobody->uid; };
  const auto groupOf = [&](Who who) { return who == Who::kRoot ? 0u : nobody->gid; };
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folderName = "case" + std::to_string(++number);
    const std::string folder = tree.createDir(folderName);
    const std::string file = folder + "/profile";
    if (row.fileMode != 0) {
      tree.createFile(folderName + "/profile", kOldContent, row.fileMode);
      ASSERT_EQ(::chown(file.c_str(), idOf(row.fileOwner), groupOf(row.fileOwner)), 0);
      ASSERT_EQ(::setxattr(file.c_str(), kNote, "kept", 4, 0), 0);
      const std::string acl = AccessAclFor(row.fileMode);
      ASSERT_EQ(::setxattr(file.c_str(), kAccessAcl, acl.data(), acl.size(), 0), 0)
          << std::strerror(errno);
      if (row.secondName) {
        ASSERT_EQ(::link(file.c_str(), (folder + "/second").c_str()), 0);
      }
    }
    ASSERT_EQ(::chown(folder.c_str(), idOf(row.folderOwner), groupOf(row.folderOwner)), 0);
    ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
    std::string named = file;
    if (row.throughLink) named = tree.createLink(folderName + "-link", folderName + "/profile");

    const std::optional<Identity> before = IdentityOf(file);
    ASSERT_EQ(before.has_value(), row.fileMode != 0);
    const auto save = [&] { return ReplaceFileSafely(named, kNewContent); };
    const std::optional<Status> status =
        row.saver == Who::kRoot ? save() : RunAsNobody(*nobody, save);
    if (!status) GTEST_SKIP() << "this process cannot drop to the user nobody";

    EXPECT_EQ(status->reason, row.reason);
    EXPECT_EQ(status->ok(), *row.reason == '\0');
    const std::optional<Identity> after = IdentityOf(file);
    const bool written = row.outcome != Outcome::kUntouched && row.outcome != Outcome::kNoFile;
    EXPECT_EQ(ReadFile(file), row.outcome == Outcome::kNoFile ? testsupport::kUnreadable
                              : written                       ? kNewContent
                                                              : kOldContent);
    if (before && after) {
      EXPECT_EQ(after->inode == before->inode, row.outcome != Outcome::kReplaced);
      EXPECT_EQ(after->owner, before->owner);
      EXPECT_EQ(after->group, before->group);
      EXPECT_EQ(after->mode, before->mode);
      EXPECT_EQ(after->links, before->links);
      EXPECT_EQ(after->note, before->note);
      EXPECT_EQ(after->acl, before->acl);
    }
    if (row.outcome == Outcome::kCreated) {
      ASSERT_TRUE(after.has_value());
      EXPECT_EQ(after->owner, nobody->uid);
    }
    std::set<std::string> names;
    if (row.fileMode != 0 || row.outcome == Outcome::kCreated) names.insert("profile");
    if (row.secondName) {
      names.insert("second");
      EXPECT_EQ(ReadFile(folder + "/second"), ReadFile(file));
    }
    EXPECT_EQ(tree.names(folderName), names);
    if (row.throughLink) {
      struct stat link;
      ASSERT_EQ(::lstat(named.c_str(), &link), 0);
      EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
  }
}

// System calls of which one kind fails with a given error, as a full medium, a failing disk,
// a file system without extended attributes or a user without the right to write make them
// fail where this test cannot produce that for real.
class OneCallFails : public linux_fs::SystemCalls {
 public:
  enum class Call { kFAccessAt, kFAllocate, kPWrite, kFTruncate, kFSync, kFSetXattr };
  OneCallFails(Call call, int error) : call_(call), error_(error) {}

  int FAccessAt(int dirFd, const char* path, int mode, int flags) override {
    return Fails(Call::kFAccessAt) ? -1 : SystemCalls::FAccessAt(dirFd, path, mode, flags);
  }
  int FAllocate(int fd, int mode, off_t offset, off_t length) override {
    return Fails(Call::kFAllocate) ? -1 : SystemCalls::FAllocate(fd, mode, offset, length);
  }
  long PWrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
    return Fails(Call::kPWrite) ? -1 : SystemCalls::PWrite(fd, buffer, size, offset);
  }
  int FTruncate(int fd, off_t length) override {
    return Fails(Call::kFTruncate) ? -1 : SystemCalls::FTruncate(fd, length);
  }
  int FSync(int fd) override { return Fails(Call::kFSync) ? -1 : SystemCalls::FSync(fd); }
  int FSetXattr(int fd, const char* name, const void* value, std::size_t size, int flags) override {
    return Fails(Call::kFSetXattr) ? -1 : SystemCalls::FSetXattr(fd, name, value, size, flags);
  }

 private:
  bool Fails(Call call) const {
    if (call != call_) return false;
    errno = error_;
    return true;
  }

  Call call_;
  int error_;
};

// Failures no folder here produces: each is reported, and a file that cannot be replaced
// whole is written in place or, when even that fails before a byte changes, left as it was.
TEST(SavingOverAFile, ReportsFailuresTheSystemGives) {
  using Call = OneCallFails::Call;
  // A failure after the first byte was written leaves either content; the report says so.
  enum class Content { kOld, kNew, kEither };
  struct Row {
    const char* what;
    Call call;
    int error;
    bool secondName;  // a hard link makes the save write in place
    const char* reason;
    Content content;  // what the file holds afterwards
  };
  const std::string ioError = std::strerror(EIO);
  const Row rows[] = {
      {"access refused, as to an ordinary user", Call::kFAccessAt, EACCES, false, "access denied",
       Content::kOld},
      {"full medium, in place", Call::kFAllocate, ENOSPC, true, "no space left on the medium",
       Content::kOld},
      {"failing write, in place", Call::kPWrite, EIO, true, ioError.c_str(), Content::kOld},
      {"failing cut, in place", Call::kFTruncate, EIO, true, ioError.c_str(), Content::kEither},
      {"failing flush, in place", Call::kFSync, EIO, true, ioError.c_str(), Content::kEither},
      {"failing write of the copy", Call::kPWrite, ENOSPC, false, "no space left on the medium",
       Content::kOld},
      {"failing flush of the copy", Call::kFSync, EIO, false, ioError.c_str(), Content::kOld},
      {"no room reserved on this file system", Call::kFAllocate, EOPNOTSUPP, true, "",
       Content::kNew},
      {"no extended attributes on the copy", Call::kFSetXattr, ENOTSUP, false, "", Content::kNew},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempTree folder;
    const std::string file = folder.createFile("profile", kOldContent, 0644);
    ASSERT_EQ(::setxattr(file.c_str(), kNote, "kept", 4, 0), 0);
    if (row.secondName) {
      ASSERT_EQ(::link(file.c_str(), (folder / "second").c_str()), 0);
    }
    const std::optional<Identity> before = IdentityOf(file);

    OneCallFails calls(row.call, row.error);
    const Status status = linux_fs::ReplaceFileSafely(calls, file, kNewContent);

    EXPECT_EQ(status.reason, row.reason);
    const std::optional<Identity> after = IdentityOf(file);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->inode, before->inode);
    EXPECT_EQ(after->note, before->note);
    if (row.content == Content::kOld) {
      EXPECT_EQ(ReadFile(file), kOldContent);
    }
    if (row.content == Content::kNew) {
      EXPECT_EQ(ReadFile(file), kNewContent);
    }
    const std::set<std::string> names = row.secondName ? std::set<std::string>{"profile", "second"}
                                                       : std::set<std::string>{"profile"};
    EXPECT_EQ(folder.names(), names);
  }
}

}  // namespace
}  // namespace quindova::platform
