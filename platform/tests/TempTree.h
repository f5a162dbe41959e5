/*
 * Builds a scratch folder on disk for tests of Linux file handling. The constructor fixes one root
 * path, and the helpers resolve the names they take against it, so tests pass relative names.
 * Changes go straight to the file system and readers ask it afresh, with nothing cached. The
 * extended-attribute helpers and the mode reader act on a symbolic link itself, not its target.
 */
#pragma once
// A fresh temporary folder per test, removed with everything in it afterwards, with small
// helpers to fill it and to look at what the file system holds.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quindova::platform::testing {

class TempTree {
 public:
  TempTree() {
    // mkdtemp replaces the six X's in this buffer, which must end with them, so the "/" is added
    // only afterwards.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quindova-platform-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern + "/";
  }
  // A copy would share the folder, and the first destructor to run would remove it under the
  // other.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The folder's path, ending in "/".
  const std::string& path() const { return root_; }
  std::string operator/(std::string_view name) const { return root_ + std::string(name); }

  std::string createFile(std::string_view name, std::string_view contents = {},
                         mode_t mode = 0644) const {
    const std::string full = *this / name;
    // The temporary stream closes at the end of this statement, so even mode 0444 can be set
    // afterwards; chmod also sidesteps the umask.
    std::ofstream(full, std::ios::binary).write(contents.data(), contents.size());
    ::chmod(full.c_str(), mode);
    return full;
  }

  std::string createDir(std::string_view name) const {
    const std::string full = *this / name;
    std::filesystem::create_directories(full);
    return full;
  }

  std::string createLink(std::string_view name, std::string_view target) const {
    const std::string full = *this / name;
    std::filesystem::create_symlink(std::string(target), full);
    return full;
  }

  void setXattr(std::string_view name, std::string_view value) const {
    if (::lsetxattr((*this / name).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0) {
      std::abort();
    }
  }

  std::optional<std::string> xattr(std::string_view name) const {
    char value[1024];
    const ssize_t size = ::lgetxattr((*this / name).c_str(), "user.DOSATTRIB", value, sizeof value);
    // A missing attribute and a value over 1024 bytes both end here.
    if (size < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
  }

  mode_t mode(std::string_view name) const {
    struct stat st {};
    ::lstat((*this / name).c_str(), &st);
    // Drops the file type: 0100644 becomes 0644.
    return st.st_mode & 07777;
  }

  std::string contents(std::string_view name) const {
    std::ifstream in(*this / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The names directly inside `sub` (the folder itself when empty).
  std::set<std::string> names(std::string_view sub = {}) const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(*this / sub)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

 private:
  std::string root_;
};

}  // namespace quindova::platform::testing
