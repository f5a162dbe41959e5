#pragma once
// The temporary folder with the Linux-only helpers: permission bits, symbolic links and the
// user.DOSATTRIB attribute in which Samba and Wine keep an entry's DOS flags.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "testsupport/TempTree.h"

namespace quindova::testsupport {

class PosixTree : public TempTree {
 public:
  // The attribute in which Samba and Wine keep an entry's DOS flags.
  static constexpr const char* kDosAttrib = "user.DOSATTRIB";

  // Writes a file holding `contents` with the permission bits `mode`; gives its path.
  std::string createFile(std::string_view name, std::string_view contents = {},
                         mode_t mode = 0644) const {
    const std::string full = TempTree::createFile(name, contents);
    if (::chmod(full.c_str(), mode) != 0) ADD_FAILURE() << "cannot chmod file " << name;
    return full;
  }

  // Makes a symbolic link to `target` (kept as written, so relative to the link's folder).
  std::string createLink(std::string_view name, std::string_view target) const {
    const std::string full = *this / name;
    std::error_code error;
    std::filesystem::create_symlink(std::string(target), full, error);
    if (error) ADD_FAILURE() << "cannot create link " << name << ": " << error.message();
    return full;
  }

  // The permission bits of the entry itself (a link's own, not its target's).
  mode_t mode(std::string_view name) const {
    struct stat st {};
    if (::lstat((*this / name).c_str(), &st) != 0) ADD_FAILURE() << "no entry " << name;
    return st.st_mode & 07777;
  }

  // Stores `value` as the entry's user.DOSATTRIB attribute, on a link itself.
  void setXattr(std::string_view name, std::string_view value) const {
    if (::lsetxattr((*this / name).c_str(), kDosAttrib, value.data(), value.size(), 0) != 0) {
      ADD_FAILURE() << "cannot set " << kDosAttrib << " on " << name << ": "
                    << std::strerror(errno);
    }
  }

  // Makes `levels` nested folders named `level` below the tree's root, each holding an empty
  // file named `file`, one level at a time from the open folder above it, as no path could
  // reach the deepest ones. Gives the paths of the folders, deepest last.
  std::vector<std::string> createDeep(int levels, const std::string& level,
                                      const std::string& file) const {
    std::vector<std::string> folders;
    std::string path = this->path();
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
      const int next = ::mkdirat(fd, level.c_str(), 0755) == 0
                           ? ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
      ::close(fd);
      fd = next;
      if (fd < 0) break;
      path += level + "/";
      folders.push_back(path);
      const int made = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (made < 0) ADD_FAILURE() << "cannot make " << file << " at level " << i;
      ::close(made);
    }
    if (fd < 0) ADD_FAILURE() << "cannot make the deep folders: " << std::strerror(errno);
    ::close(fd);
    return folders;
  }

  // Whether each of `folders` (as createDeep gives them) holds an entry named `name`, looked
  // up level by level.
  std::vector<bool> holdEach(const std::vector<std::string>& folders,
                             const std::string& name) const {
    std::vector<bool> held;
    int fd = ::open(path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t done = path().size();
    for (const std::string& folder : folders) {
      const std::string level = folder.substr(done, folder.size() - done - 1);
      done = folder.size();
      const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      struct stat st {};
      held.push_back(fd >= 0 && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0);
    }
    ::close(fd);
    return held;
  }

  // The entry's own user.DOSATTRIB attribute, if it carries one.
  std::optional<std::string> xattr(std::string_view name) const {
    const std::string full = *this / name;
    const ssize_t size = ::lgetxattr(full.c_str(), kDosAttrib, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t read = ::lgetxattr(full.c_str(), kDosAttrib, value.data(), value.size());
    if (read < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(read));
    return value;
  }
};

}  // namespace quindova::testsupport
