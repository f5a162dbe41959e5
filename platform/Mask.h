#pragma once
// Wildcard masks as a Windows listing matches them, letter case ignored as NTFS ignores it
// (NtfsCase.h).

#include <cstdint>
#include <string_view>
#include <vector>

namespace quindova::platform {

// Whether `name` matches `mask`: "*.*" matches every name; "*" any run of characters, "*."
// up to the name's final dot; "?" one character, or none at a dot or at the end; ".?" and
// ".*" also match the end of the name; a trailing "." in the mask matches a name without an
// extension. An empty mask matches nothing.
bool MaskMatches(std::string_view mask, std::string_view name);

// The same test with the mask prepared once, for matching many names against one mask.
class MaskMatcher {
 public:
  explicit MaskMatcher(std::string_view mask);

  // Whether `name` matches the mask.
  bool Matches(std::string_view name) const;

 private:
  std::vector<std::uint32_t> tokens_;  // folded characters and wildcard tokens
  bool matchesEverything_ = false;
  bool matchesNothing_ = false;
  // Pattern positions reachable before and after the character being matched; kept here so
  // matching many names allocates nothing.
  mutable std::vector<std::uint8_t> current_;
  mutable std::vector<std::uint8_t> next_;
};

}  // namespace quindova::platform
