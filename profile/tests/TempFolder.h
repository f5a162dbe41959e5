#pragma once
// A fresh temporary folder per test, removed with everything in it afterwards, and small
// helpers to fill and read it.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace quindova::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quindova-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    path_ = made;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  // The folder's path, ending in "/".
  std::string path() const { return path_ + "/"; }
  std::string operator/(std::string_view name) const { return path() + std::string(name); }

  std::string createFile(std::string_view name, std::string_view contents = {}) const {
    std::string full = *this / name;
    std::ofstream(full, std::ios::binary).write(contents.data(), contents.size());
    return full;
  }

  std::string createDir(std::string_view name) const {
    std::string full = *this / name;
    std::filesystem::create_directories(full);
    return full;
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
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quindova::testing
