#include "testsupport/TreePlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quindova::testsupport {

void StoreFlags(const std::string& path, std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", word & 0x27u);
  if (::lsetxattr(path.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0) != 0) {
    ADD_FAILURE() << "cannot set user.DOSATTRIB on " << path << ": " << std::strerror(errno);
  }
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path)) &&
      ::chmod(path.c_str(), (word & 1u) ? 0444 : 0644) != 0) {
    ADD_FAILURE() << "cannot change the permission bits of " << path;
  }
}

namespace {

// Removes everything inside the open folder `dirFd`, each entry by its name relative to its
// folder, so that a tree deeper than any path the kernel takes goes too. A folder a test
// took the permission bits off gets them back first.
void RemoveInside(int dirFd) {
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno != EISDIR) continue;
    ::fchmodat(dirFd, name.c_str(), S_IRWXU, 0);
    const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    RemoveInside(sub);
    ::close(sub);
    ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

void RemoveTree(const std::string& root) {
  // A test may have taken the write bits off the folder itself; give them back so that
  // removal works for a user other than root too.
  ::chmod(root.c_str(), S_IRWXU);
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    RemoveInside(fd);
    ::close(fd);
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

bool RunningUnderWine() { return false; }

StateHomeOverride::StateHomeOverride(const std::string& base) {
  if (const char* earlier = std::getenv("XDG_STATE_HOME")) earlier_ = earlier;
  Set(base);
}

StateHomeOverride::~StateHomeOverride() {
  if (earlier_) {
    ::setenv("XDG_STATE_HOME", earlier_->c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}

void StateHomeOverride::Set(const std::string& base) {
  ::setenv("XDG_STATE_HOME", base.c_str(), 1);
}

std::string StateFolderIn(const std::string& base) { return base + "quindova/"; }

}  // namespace quindova::testsupport
