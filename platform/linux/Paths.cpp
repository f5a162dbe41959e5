/*
 * Holds the path rules of a system whose separator is '/', and asks the system for the working
 * folder and for resolved paths, which come back empty on failure.
 */
#include "platform/Paths.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace quindova::platform {

char PathSeparator() { return '/'; }

bool IsPathSeparator(char c) { return c == '/'; }

std::size_t FolderPartLength(std::string_view path) {
  // The separator counts as part of the folder: "/a/b.txt" gives 3, "b.txt" gives 0.
  const std::size_t last = path.rfind('/');
  return last == std::string_view::npos ? 0 : last + 1;
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) break;
    // Only ERANGE means a longer buffer can help; the last size tried is 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  std::string folder(buffer.data());
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool IsRelativeFolder(std::string_view folder) { return folder.empty() || folder.front() != '/'; }

std::string AbsoluteFolder(const std::string& folder, const std::string& working) {
  if (!folder.empty() && folder.front() == '/') return folder;
  // `working` must end in '/', as CurrentFolder's result does.
  return working + folder;
}

std::string ResolvedPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr),
                                                          &::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace quindova::platform
