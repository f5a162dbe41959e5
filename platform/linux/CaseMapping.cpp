/*
 * Maps single code points with ICU's simple case mappings, so one character always gives one: ß
 * upper-cases to itself, not SS.
 */
#include "platform/CaseMapping.h"

#include <unicode/uchar.h>

namespace quindova::platform {

char32_t UpperCaseOf(char32_t c) {
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

char32_t LowerCaseOf(char32_t c) {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

char32_t FoldedCaseOf(char32_t c) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

}  // namespace quindova::platform
