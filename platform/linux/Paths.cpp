#include "platform/Paths.h"

namespace quindova::platform {

char PathSeparator() { return '/'; }

bool IsPathSeparator(char c) { return c == '/'; }

std::size_t FolderPartLength(std::string_view path) {
  const std::size_t last = path.rfind('/');
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace quindova::platform
