#pragma once
// A fresh temporary folder per test, removed with everything in it afterwards, with small
// helpers to fill it and to look at what the file system holds. Every test program uses
// this one class, so a test's setup reads the same in every layer and on every platform:
// relative names are written with "/", and the paths it gives use the platform's separator,
// as the engine's own paths do. A helper that cannot do what it is asked reports a test
// failure at once: a test whose setup went wrong would otherwise pass or fail for the wrong
// reason.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Paths.h"
#include "testsupport/TreePlatform.h"

namespace quindova::testsupport {

// What a read of a file that cannot be opened gives, so that it never equals real contents.
inline constexpr std::string_view kUnreadable = "<unreadable>";

// The file system path for the UTF-8 text `path` (read as UTF-8 on every platform).
inline std::filesystem::path FsPath(std::string_view path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// The UTF-8 text of `path`.
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The whole content of the file at `path`, or kUnreadable.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return std::string(kUnreadable);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempTree {
 public:
  TempTree() {
    std::string base = Utf8Of(std::filesystem::temp_directory_path());
    while (!base.empty() && platform::IsPathSeparator(base.back())) base.pop_back();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const std::string candidate = base + platform::PathSeparator() + "quindova-test-" +
                                    std::to_string(random() % 1000000000u);
      std::error_code error;
      if (std::filesystem::create_directory(FsPath(candidate), error)) {
        root_ = candidate + platform::PathSeparator();
      }
    }
    if (root_.empty()) throw std::runtime_error("cannot make a temporary folder in " + base);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() { RemoveTree(root_); }

  // The folder's path, ending in the platform's separator.
  const std::string& path() const { return root_; }
  // The path of `name` inside the folder; `name` may hold "/" to reach deeper.
  std::string operator/(std::string_view name) const {
    std::string full = root_;
    for (const char c : name) full.push_back(c == '/' ? platform::PathSeparator() : c);
    return full;
  }

  // Writes a file holding `contents`; gives its path.
  std::string createFile(std::string_view name, std::string_view contents = {}) const {
    const std::string full = *this / name;
    std::ofstream out(FsPath(full), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out) ADD_FAILURE() << "cannot create file " << name;
    return full;
  }

  // Makes a new folder and any missing folders above it; gives its path.
  std::string createDir(std::string_view name) const {
    const std::string full = *this / name;
    std::error_code error;
    if (!std::filesystem::create_directories(FsPath(full), error)) {
      ADD_FAILURE() << "cannot create folder " << name << ": "
                    << (error ? error.message() : "it is there already");
    }
    return full;
  }

  // Whether the entry itself is there; a link counts even when its target is missing.
  bool exists(std::string_view name) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(FsPath(*this / name), ignored));
  }

  // The file's whole content, or kUnreadable.
  std::string contents(std::string_view name) const { return ReadFile(*this / name); }

  // The names directly inside `sub` (the folder itself when empty).
  std::set<std::string> names(std::string_view sub = {}) const {
    std::set<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(FsPath(*this / sub), error), end;
         !error && it != end; it.increment(error)) {
      found.insert(Utf8Of(it->path().filename()));
    }
    if (error) ADD_FAILURE() << "cannot list " << (*this / sub) << ": " << error.message();
    return found;
  }

  // Gives the entry exactly the flags of `word` among read only, hidden, system and archive,
  // the platform's own way (see TreePlatform.h).
  void storeFlags(std::string_view name, std::uint32_t word) const {
    StoreFlags(*this / name, word);
  }

 private:
  std::string root_;
};

}  // namespace quindova::testsupport
