#include "testsupport/TreePlatform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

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

void RemoveTree(const std::string& root) {
  // A test may have taken the write bits off the folder itself; give them back so that
  // removal works for a user other than root too.
  std::error_code ignored;
  std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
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
