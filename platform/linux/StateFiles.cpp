#include "platform/StateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>

namespace quindova::platform {
namespace {

std::string ReasonFor(int error) {
  switch (error) {
    case ENOENT:
      return "no such folder";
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
    case EEXIST:
      return "the file exists already";
    default:
      return std::strerror(error);
  }
}

Status FailureFor(int error) { return Status::Failure(error, ReasonFor(error)); }

// Makes the new name of a file in `folder` durable, so that the file is found after a crash.
void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file's new name is made durable on a thread of its own as soon as the file is made:
// that wait, often the longest of a run's durable writes since it takes whatever the file
// system has not committed yet, then passes while the caller prepares its first write.
class LinuxAppendOnlyFile final : public AppendOnlyFile {
 public:
  LinuxAppendOnlyFile(int fd, const std::string& path) : fd_(fd), nameSynced_(SyncName(path)) {}
  ~LinuxAppendOnlyFile() override {
    if (nameSynced_.valid()) nameSynced_.wait();
    ::close(fd_);
  }
  LinuxAppendOnlyFile(const LinuxAppendOnlyFile&) = delete;
  LinuxAppendOnlyFile& operator=(const LinuxAppendOnlyFile&) = delete;

  Status Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return FailureFor(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Status::Success();
  }

  Status SyncData() override {
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) return FailureFor(errno);
    }
    if (nameSynced_.valid()) nameSynced_.get();
    return Status::Success();
  }

 private:
  // Without a thread to spare, the name is made durable at once.
  static std::future<void> SyncName(const std::string& path) {
    try {
      return std::async(std::launch::async, [path] { SyncFolderOf(path); });
    } catch (const std::system_error&) {
      SyncFolderOf(path);
      return {};
    }
  }

  int fd_;
  std::future<void> nameSynced_;
};

}  // namespace

std::unique_ptr<AppendOnlyFile> CreateAppendOnlyFile(const std::string& path, Status& status) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    status = FailureFor(errno);
    if (errno == EEXIST) status.code = kFileExists;
    return nullptr;
  }
  status = Status::Success();
  return std::make_unique<LinuxAppendOnlyFile>(fd, path);
}

Status MakeFolders(const std::string& path) {
  std::string partial;
  for (std::size_t pos = 0; pos <= path.size();) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    pos = slash + 1;
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return FailureFor(errno);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FailureFor(errno);
  if (!S_ISDIR(st.st_mode)) return FailureFor(ENOTDIR);
  return Status::Success();
}

std::vector<StoredFile> ListStoredFiles(const std::string& folder) {
  std::vector<StoredFile> files;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return files;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    files.push_back({entry->d_name, static_cast<std::uint64_t>(st.st_size)});
  }
  ::closedir(dir);
  return files;
}

Status RemoveStoredFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return FailureFor(errno);
  return Status::Success();
}

std::string UserStateFolder() {
  // An XDG base folder counts only when it is an absolute path.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    std::string folder = state;
    if (folder.back() != '/') folder += '/';
    return folder + "quindova/";
  }
  std::string home;
  if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
    home = env;
  } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
    home = user->pw_dir;
  }
  if (home.empty()) return {};
  if (home.back() != '/') home += '/';
  return home + ".local/state/quindova/";
}

}  // namespace quindova::platform
