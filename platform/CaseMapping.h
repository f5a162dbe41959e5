#pragma once
// Letter case of single code points, the same on every platform: the simple one-to-one
// mappings of Unicode. Each platform maps with its own system library.

namespace quindova::platform {

// The upper-case and lower-case forms of `c`; `c` itself when it has none.
char32_t UpperCaseOf(char32_t c);
char32_t LowerCaseOf(char32_t c);

// One code point standing for every form of `c` that differs only in letter case, for
// comparing names with letter case ignored.
char32_t FoldedCaseOf(char32_t c);

}  // namespace quindova::platform
