#include "platform/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/falloc.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/linux/LinuxFileContents.h"
#include "platform/linux/SystemCalls.h"

namespace quindova::platform {
namespace {

using linux_fs::SystemCalls;

// A short reason for a failed open, read or write, in the words the front ends show.
std::string ReasonFor(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case EISDIR:
      return "is a folder";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case EACCES:
    case EPERM:
      return "access denied";
    case ENOSPC:
    case EDQUOT:
      return "no space left on the medium";
    case EROFS:
      return "the medium is read-only";
    case ENAMETOOLONG:
      return "name too long";
    default:
      return std::strerror(error);
  }
}

Status FailureFor(int error) { return Status::Failure(error, ReasonFor(error)); }

// Owns a file descriptor for the length of one call.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so that a failing close (delayed write errors) can be reported.
  int Close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Reads up to `maxBytes` from `fd`; returns 0 or the errno of the failed read.
int ReadUpTo(int fd, std::size_t maxBytes, std::string& out) {
  constexpr std::size_t kChunk = 64 * 1024;
  while (out.size() < maxBytes) {
    std::size_t want = std::min(kChunk, maxBytes - out.size());
    std::size_t old = out.size();
    out.resize(old + want);
    ssize_t got = ::read(fd, out.data() + old, want);
    if (got < 0) {
      out.resize(old);
      if (errno == EINTR) continue;
      return errno;
    }
    out.resize(old + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  return 0;
}

// Opens `path` for reading; a folder is refused, since reading it fails only later and less
// clearly.
int OpenForReading(const std::string& path, int& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    error = EISDIR;
    return -1;
  }
  return fd;
}

// The folder part of `path`, ending in "/", or "" for the current folder.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Owns a file descriptor for the length of one call, closed through the seam.
class SeamDescriptor {
 public:
  SeamDescriptor(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  SeamDescriptor(const SeamDescriptor&) = delete;
  SeamDescriptor& operator=(const SeamDescriptor&) = delete;
  ~SeamDescriptor() {
    if (fd_ >= 0) calls_.Close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so that a failing close (delayed write errors) can be reported.
  int Close() {
    int result = calls_.Close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  SystemCalls& calls_;
  int fd_;
};

// The same limit on links in a row as the kernel's path walk.
constexpr int kMaxLinksFollowed = 40;

// A result of the replacing step that says: this file cannot be replaced without losing
// something of it (its owner, group or an attribute), so write it in place instead.
constexpr int kKeepTheFile = -1;

const char* FolderArgument(const std::string& folder) {
  return folder.empty() ? "." : folder.c_str();
}

// Follows `path`, when it names a symbolic link, to the file the link leads to, as an open
// would; a missing file or folder ends the walk there. 0 or the errno of the failure.
int FollowLinks(SystemCalls& calls, std::string& path) {
  for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
    struct stat info;
    if (calls.FStatAt(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISLNK(info.st_mode)) return 0;
    std::string target(PATH_MAX, '\0');
    long length = calls.ReadLinkAt(AT_FDCWD, path.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<std::size_t>(length));
    if (target.empty()) return ENOENT;
    path = target.front() == '/' ? target : FolderOf(path) + target;
  }
  return ELOOP;
}

int WriteAllAt(SystemCalls& calls, int fd, std::string_view bytes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    long done = calls.PWrite(fd, bytes.data(), bytes.size(), offset);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
    offset += done;
  }
  return 0;
}

// Creates a new, empty file with an unused name and the mode `mode` (less the umask) in
// `folder`; its name goes to `tempPath`.
int CreateTempFile(SystemCalls& calls, const std::string& folder, mode_t mode,
                   std::string& tempPath, int& error) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    tempPath = folder + ".quindova-" + suffix + ".tmp";
    int fd =
        calls.CreateAt(AT_FDCWD, tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = errno;
      return -1;
    }
  }
  error = EEXIST;
  return -1;
}

// The names in an extended attribute name list (each ended by a byte 0).
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    if (end > at) names.emplace_back(list, at, end - at);
    at = end + 1;
  }
  return names;
}

// Reads an attribute list or value whose size can change between the two calls: asks for
// the size, then reads, and asks again when it grew meanwhile. 0 or the errno.
template <typename Read>
int ReadSized(Read read, std::string& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    long size = read(nullptr, 0);
    if (size < 0) return errno;
    out.assign(static_cast<std::size_t>(size), '\0');
    if (size == 0) return 0;
    long got = read(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
  return ERANGE;
}

// Whether a failure to copy an owner or an attribute means this process may not do it, or
// the file system cannot hold it: the old file is then kept and written in place.
bool MeansNotAllowedHere(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EINVAL;
}

// Gives the new file at `fd` the old file's extended attributes (ACLs are among them) and
// only those. 0, kKeepTheFile, or the errno of the failure.
int CopyAttributes(SystemCalls& calls, const std::string& oldPath, int fd) {
  std::string oldList;
  int error = ReadSized(
      [&](char* list, std::size_t size) { return calls.LListXattr(oldPath.c_str(), list, size); },
      oldList);
  // A file system without extended attributes gives the file none to keep.
  if (error == ENOTSUP) {
    oldList.clear();
  } else if (error != 0) {
    return MeansNotAllowedHere(error) ? kKeepTheFile : error;
  }
  const std::vector<std::string> oldNames = SplitNames(oldList);

  // A new file may have got attributes of its own, such as a folder's default ACL.
  std::string newList;
  error = ReadSized([&](char* list, std::size_t size) { return calls.FListXattr(fd, list, size); },
                    newList);
  if (error != 0 && error != ENOTSUP) return error;
  for (const std::string& name : SplitNames(newList)) {
    if (std::find(oldNames.begin(), oldNames.end(), name) != oldNames.end()) continue;
    if (calls.FRemoveXattr(fd, name.c_str()) != 0) {
      return MeansNotAllowedHere(errno) ? kKeepTheFile : errno;
    }
  }

  for (const std::string& name : oldNames) {
    std::string value;
    error = ReadSized(
        [&](char* buffer, std::size_t size) {
          return calls.LGetXattr(oldPath.c_str(), name.c_str(), buffer, size);
        },
        value);
    if (error == ENODATA) continue;  // removed meanwhile
    if (error == 0 && calls.FSetXattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      error = errno;
    }
    if (error != 0) return MeansNotAllowedHere(error) ? kKeepTheFile : error;
  }
  return 0;
}

// Makes the new file at `fd` look like the old one: owner and group, extended attributes,
// then the mode (last, since a change of owner clears the set-user-ID bits and an ACL sets
// the group bits). 0, kKeepTheFile, or the errno of the failure.
int CarryOver(SystemCalls& calls, const std::string& oldPath, const struct stat& old, int fd) {
  struct stat made;
  if (calls.FStatAt(fd, "", &made, AT_EMPTY_PATH) != 0) return errno;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      calls.FChown(fd, old.st_uid, old.st_gid) != 0) {
    return MeansNotAllowedHere(errno) ? kKeepTheFile : errno;
  }
  if (int error = CopyAttributes(calls, oldPath, fd)) return error;
  if (calls.FChmod(fd, old.st_mode & 07777) != 0) return errno;
  return 0;
}

// Flushes the folder's entry list, so that the rename itself survives a crash. A failure here
// changes nothing for the caller: the new file is complete and in place either way.
void FlushFolder(SystemCalls& calls, const std::string& folder) {
  SeamDescriptor dir(
      calls, calls.OpenAt(AT_FDCWD, FolderArgument(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) calls.FSync(dir.get());
}

// Writes `contents` to a new file in the folder of `path` and renames it over `path`. With
// `old`, the file being replaced, the new file gets its owner, group, attributes and mode
// first. 0, kKeepTheFile, or the errno of the failure; on failure nothing is left behind.
int WriteThroughTemporary(SystemCalls& calls, const std::string& path, const struct stat* old,
                          std::string_view contents) {
  const std::string folder = FolderOf(path);
  std::string tempPath;
  int error = 0;
  // A new profile gets the usual mode (0666 less the umask); a copy stays private until it
  // carries the old file's mode.
  SeamDescriptor file(calls, CreateTempFile(calls, folder.empty() ? "./" : folder,
                                            old ? 0600 : 0666, tempPath, error));
  if (!file.valid()) return error;
  error = WriteAllAt(calls, file.get(), contents);
  if (error == 0 && old) error = CarryOver(calls, path, *old, file.get());
  if (error == 0 && calls.FSync(file.get()) != 0) error = errno;
  if (error == 0 && file.Close() != 0) error = errno;
  if (error == 0 && calls.RenameAt2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), 0) != 0) {
    error = errno;
    // A sticky folder lets only the owners replace a file there.
    if (old && (error == EPERM || error == EACCES)) error = kKeepTheFile;
  }
  if (error != 0) {
    calls.UnlinkAt(AT_FDCWD, tempPath.c_str(), 0);
    return error;
  }
  FlushFolder(calls, folder);
  return 0;
}

// Whether the file `old` at `path` can be replaced by a new one under its name: it has no
// other name (a hard link would keep the old content), and its folder lets this process
// make a file there and remove this one.
bool MayReplace(SystemCalls& calls, const std::string& path, const struct stat& old) {
  if (old.st_nlink != 1) return false;
  const std::string folder = FolderOf(path);
  if (calls.FAccessAt(AT_FDCWD, FolderArgument(folder), W_OK | X_OK, AT_EACCESS) != 0) {
    return false;
  }
  struct stat folderInfo;
  if (calls.FStatAt(AT_FDCWD, FolderArgument(folder), &folderInfo, 0) != 0) return false;
  if ((folderInfo.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = calls.EffectiveUserId();
  return user == 0 || user == old.st_uid || user == folderInfo.st_uid;
}

// Writes `contents` into the existing file at `path`: room for it first, so that a full
// medium fails before a byte changes; then the bytes from the start; then the file cut to
// their length (never to 0 first).
int WriteInPlace(SystemCalls& calls, const std::string& path, std::string_view contents) {
  SeamDescriptor file(calls,
                      calls.OpenAt(AT_FDCWD, path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return errno;
  const auto length = static_cast<off_t>(contents.size());
  if (length > 0 && calls.FAllocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, length) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return errno;
  }
  if (int error = WriteAllAt(calls, file.get(), contents)) return error;
  if (calls.FTruncate(file.get(), length) != 0) return errno;
  if (calls.FSync(file.get()) != 0) return errno;
  if (file.Close() != 0) return errno;
  return 0;
}

}  // namespace

Status ReadFileHead(const std::string& path, std::size_t maxBytes, std::string& contents) {
  contents.clear();
  int error = 0;
  Descriptor file(OpenForReading(path, error));
  if (!file.valid()) return FailureFor(error);
  std::string bytes;
  if (int readError = ReadUpTo(file.get(), maxBytes, bytes)) return FailureFor(readError);
  contents = std::move(bytes);
  return Status::Success();
}

Status ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& contents) {
  contents.clear();
  std::string bytes;
  // One byte more than allowed tells a file of exactly maxBytes from a longer one.
  std::size_t probe = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
  Status status = ReadFileHead(path, probe, bytes);
  if (!status.ok()) return status;
  if (bytes.size() > maxBytes) {
    return Status::Failure(EFBIG, "longer than " + std::to_string(maxBytes) + " bytes");
  }
  contents = std::move(bytes);
  return Status::Success();
}

namespace linux_fs {

Status ReplaceFileSafely(SystemCalls& calls, const std::string& named, std::string_view contents) {
  if (named.empty()) return Status::Failure(ENOENT, "empty file name");
  std::string path = named;
  if (int error = FollowLinks(calls, path)) return FailureFor(error);
  if (path.back() == '/') return FailureFor(EISDIR);

  struct stat old;
  if (calls.FStatAt(AT_FDCWD, path.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return FailureFor(errno);
    int error = WriteThroughTemporary(calls, path, nullptr, contents);
    if (error == ENOENT) return Status::Failure(error, "no such folder");
    return error == 0 ? Status::Success() : FailureFor(error);
  }
  if (S_ISDIR(old.st_mode)) return FailureFor(EISDIR);
  if (!S_ISREG(old.st_mode)) return Status::Failure(EINVAL, "not a regular file");
  // The rule the kernel applies to an open for writing: a file this user may not write is
  // left alone, even where its folder would let it be replaced.
  if (calls.FAccessAt(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return FailureFor(errno);

  if (MayReplace(calls, path, old)) {
    int error = WriteThroughTemporary(calls, path, &old, contents);
    if (error != kKeepTheFile) return error == 0 ? Status::Success() : FailureFor(error);
  }
  int error = WriteInPlace(calls, path, contents);
  return error == 0 ? Status::Success() : FailureFor(error);
}

}  // namespace linux_fs

Status ReplaceFileSafely(const std::string& path, std::string_view contents) {
  return linux_fs::ReplaceFileSafely(linux_fs::RealSystemCalls(), path, contents);
}

}  // namespace quindova::platform
