/*
 * Judges a name by its bytes alone: IsValidWindowsName rejects bad endings and characters first,
 * then leaves device names to IsWindowsDeviceName.
 */
#include "platform/WindowsNames.h"

#include <string>

namespace quindova::platform {
namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

bool IsWindowsDeviceName(std::string_view name) {
  // Cuts at the first dot, so "com1 .tar.gz" gives "com1 " and then "COM1"; without a dot, the
  // whole name is compared.
  std::string_view base = name.substr(0, name.find('.'));
  while (base.ends_with(' ')) base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper += UpperAscii(c);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

bool IsValidWindowsName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative and reject
    // them.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return !IsWindowsDeviceName(name);
}

}  // namespace quindova::platform
