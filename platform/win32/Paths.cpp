#include "platform/Paths.h"

namespace quindova::platform {

char PathSeparator() { return '\\'; }

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// A drive-relative pattern such as "C:*.txt" names entries of that drive's current folder:
// its folder part is the drive.
std::size_t FolderPartLength(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/");
  if (last != std::string_view::npos) return last + 1;
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

}  // namespace quindova::platform
