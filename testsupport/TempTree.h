#pragma once
// A fresh temporary folder per test, removed with everything in it afterwards, with small
// helpers to fill it and to look at what the file system holds. Every test program uses
// this one class, so a test's setup reads the same in every layer. A helper that cannot do
// what it is asked reports a test failure at once: a test whose setup went wrong would
// otherwise pass or fail for the wrong reason.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace quindova::testsupport {

// What a read of a file that cannot be opened gives, so that it never equals real contents.
inline constexpr std::string_view kUnreadable = "<unreadable>";

// The whole content of the file at `path`, or kUnreadable.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string(kUnreadable);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempTree {
 public:
  // The attribute in which Samba and Wine keep an entry's DOS flags.
  static constexpr const char* kDosAttrib = "user.DOSATTRIB";

  TempTree() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quindova-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder: " +
                               std::string(std::strerror(errno)));
    }
    root_ = pattern + "/";
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() {
    // A test may have taken the write bits off the folder itself; give them back so that
    // removal works for a user other than root too.
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  // The folder's path, ending in "/".
  const std::string& path() const { return root_; }
  // The path of `name` inside the folder; `name` may hold "/" to reach deeper.
  std::string operator/(std::string_view name) const { return root_ + std::string(name); }

  // Writes a file holding `contents` with the permission bits `mode`; gives its path.
  std::string createFile(std::string_view name, std::string_view contents = {},
                         mode_t mode = 0644) const {
    const std::string full = *this / name;
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out || ::chmod(full.c_str(), mode) != 0) ADD_FAILURE() << "cannot create file " << name;
    return full;
  }

  // Makes a new folder and any missing folders above it; gives its path.
  std::string createDir(std::string_view name) const {
    const std::string full = *this / name;
    std::error_code error;
    if (!std::filesystem::create_directories(full, error)) {
      ADD_FAILURE() << "cannot create folder " << name << ": "
                    << (error ? error.message() : "it is there already");
    }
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

  // Whether the entry itself is there; a link counts even when its target is missing.
  bool exists(std::string_view name) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(*this / name, ignored));
  }

  // The file's whole content, or kUnreadable.
  std::string contents(std::string_view name) const { return ReadFile(*this / name); }

  // The names directly inside `sub` (the folder itself when empty).
  std::set<std::string> names(std::string_view sub = {}) const {
    std::set<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(*this / sub, error), end; !error && it != end;
         it.increment(error)) {
      found.insert(it->path().filename().string());
    }
    if (error) ADD_FAILURE() << "cannot list " << (*this / sub) << ": " << error.message();
    return found;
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

 private:
  std::string root_;
};

}  // namespace quindova::testsupport
