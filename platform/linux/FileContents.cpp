#include "platform/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace quindova::platform {
namespace {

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

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return 0;
}

// The folder part of `path`, ending in "/", or "" for the current folder.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a new, empty file with an unused name in `folder`; its name goes to `tempPath`.
int CreateTempFile(const std::string& folder, std::string& tempPath, int& error) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    tempPath = folder + ".quindova-" + suffix + ".tmp";
    // Mode 0666 lets the umask decide, as for any newly created file.
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = errno;
      return -1;
    }
  }
  error = EEXIST;
  return -1;
}

// Writes `contents` to the new file and makes it durable; 0 or the errno of the failure.
int FillTempFile(Descriptor& file, std::string_view contents, const struct stat* replaced) {
  if (int error = WriteAll(file.get(), contents)) return error;
  if (replaced && ::fchmod(file.get(), replaced->st_mode & 07777) != 0) return errno;
  if (::fsync(file.get()) != 0) return errno;
  if (file.Close() != 0) return errno;
  return 0;
}

// Flushes the folder's entry list, so that the rename itself survives a crash. A failure here
// changes nothing for the caller: the new file is complete and in place either way.
void FlushFolder(const std::string& folder) {
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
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

Status ReplaceFileSafely(const std::string& path, std::string_view contents) {
  if (path.empty()) return Status::Failure(ENOENT, "empty file name");
  if (path.back() == '/') return FailureFor(EISDIR);

  struct stat replaced;
  bool replacing = ::stat(path.c_str(), &replaced) == 0;
  if (replacing && S_ISDIR(replaced.st_mode)) return FailureFor(EISDIR);
  bool keepMode = replacing && S_ISREG(replaced.st_mode);

  std::string folder = FolderOf(path);
  std::string tempPath;
  int error = 0;
  Descriptor file(CreateTempFile(folder.empty() ? "./" : folder, tempPath, error));
  if (!file.valid()) {
    if (error == ENOENT) return Status::Failure(error, "no such folder");
    return FailureFor(error);
  }
  error = FillTempFile(file, contents, keepMode ? &replaced : nullptr);
  if (error == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(tempPath.c_str());
    return FailureFor(error);
  }
  FlushFolder(folder);
  return Status::Success();
}

}  // namespace quindova::platform
