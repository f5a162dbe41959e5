#pragma once
// Wildcard masks as a Windows listing matches them, letter case ignored.

#include <string_view>

namespace quindova::platform {

// Whether `name` matches `mask`: "*.*" matches every name; "*" any run of characters, "*."
// up to the name's final dot; "?" one character, or none at a dot or at the end; ".?" and
// ".*" also match the end of the name; a trailing "." in the mask matches a name without an
// extension. An empty mask matches nothing.
bool MaskMatches(std::string_view mask, std::string_view name);

}  // namespace quindova::platform
