#include "platform/CaseMapping.h"

#include <windows.h>

namespace quindova::platform {
namespace {

// Maps one code point with LCMapStringEx. Linguistic casing in the invariant locale gives
// Unicode's simple mappings (without it a few letters such as the micro sign and the final
// sigma are left alone); a mapping that would not give exactly one code point is not taken.
char32_t Mapped(char32_t c, DWORD flags) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  wchar_t in[2];
  int inLength = 1;
  if (c < 0x10000) {
    in[0] = static_cast<wchar_t>(c);
  } else {
    in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    inLength = 2;
  }
  wchar_t out[4];
  const int outLength = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags | LCMAP_LINGUISTIC_CASING, in,
                                        inLength, out, 4, nullptr, nullptr, 0);
  if (outLength == 1 && inLength == 1) return out[0];
  if (outLength == 2 && inLength == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 &&
      out[1] <= 0xDFFF) {
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (out[1] - 0xDC00);
  }
  return c;
}

}  // namespace

char32_t UpperCaseOf(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
  return Mapped(c, LCMAP_UPPERCASE);
}

char32_t LowerCaseOf(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  return Mapped(c, LCMAP_LOWERCASE);
}

// The lower case of the upper case puts exactly the same code points together as Unicode's
// simple case folding, but for the dotted capital I and the dotless small i, which folding
// keeps apart from "i" and "I".
char32_t FoldedCaseOf(char32_t c) {
  if (c == 0x130 || c == 0x131) return c;
  return LowerCaseOf(UpperCaseOf(c));
}

}  // namespace quindova::platform
