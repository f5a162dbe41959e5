#include "platform/Mask.h"

#include <algorithm>

#include "platform/NtfsCase.h"
#include "platform/Utf8.h"

namespace quindova::platform {
namespace {

// Tokens lie above every code point and every stand-in for an invalid byte.
constexpr std::uint32_t kInvalidByteBase = 0x110000;  // + the byte's value
constexpr std::uint32_t kAnyRun = 0x120000;           // "*": any run of characters
constexpr std::uint32_t kRunToFinalDot = 0x120001;    // "*" before ".": up to the final dot
constexpr std::uint32_t kOneOrNoneAtDot = 0x120002;   // "?": one character, none at a dot/end
constexpr std::uint32_t kDotOrEnd = 0x120003;         // "." before "?"/"*", or trailing
constexpr std::uint32_t kEndOfName = 0xFFFFFFFF;      // stands for "past the last character"

// The folded form of the character at `pos`, the same for a mask and a name: its upper case
// by NTFS's table, as Windows matches names on an NTFS volume, so that a mask takes the same
// names on every platform (and none that a listing keeps apart, such as "s" and the long s).
std::uint32_t FoldedAt(std::string_view text, std::size_t pos, std::size_t& length) {
  const Utf8Char c = DecodeUtf8(text, pos);
  length = c.length;
  if (!c.valid) return kInvalidByteBase + static_cast<unsigned char>(text[pos]);
  if (c.codePoint < 0x10000) return NtfsUpperCase(static_cast<char16_t>(c.codePoint));
  return static_cast<std::uint32_t>(c.codePoint);  // no case outside the BMP
}

// Translates the mask's characters into the tokens above, the way a Windows listing reads a
// mask: "*" before "." stops at the final dot, every "?" gives way at a dot or the end, and
// a "." before "?" or "*" or at the end of the mask may also match the end of the name.
std::vector<std::uint32_t> Tokenize(std::string_view mask) {
  std::vector<std::uint32_t> tokens;
  for (std::size_t pos = 0; pos < mask.size();) {
    std::size_t length = 1;
    const char c = mask[pos];
    const char following = pos + 1 < mask.size() ? mask[pos + 1] : '\0';
    const bool last = pos + 1 == mask.size();
    if (c == '*') {
      tokens.push_back(following == '.' ? kRunToFinalDot : kAnyRun);
    } else if (c == '?') {
      tokens.push_back(kOneOrNoneAtDot);
    } else if (c == '.' && (last || following == '?' || following == '*')) {
      tokens.push_back(kDotOrEnd);
    } else {
      tokens.push_back(FoldedAt(mask, pos, length));
    }
    pos += length;
  }
  return tokens;
}

}  // namespace

MaskMatcher::MaskMatcher(std::string_view mask)
    : tokens_(Tokenize(mask)),
      matchesEverything_(mask == "*.*" || mask == "*"),
      matchesNothing_(mask.empty()),
      current_(tokens_.size() + 1),
      next_(tokens_.size() + 1) {}

bool MaskMatcher::Matches(std::string_view name) const {
  if (matchesNothing_) return false;
  if (matchesEverything_) return true;

  const std::size_t end = tokens_.size();
  const std::size_t finalDot = name.rfind('.');
  std::fill(current_.begin(), current_.end(), 0);
  current_[0] = 1;

  // Adds the positions reachable without taking a character, given the character `c` about
  // to be matched (kEndOfName past the end). Every such step moves forward, so one ascending
  // pass reaches them all.
  const auto close = [&](std::uint32_t c) {
    for (std::size_t p = 0; p < end; ++p) {
      if (!current_[p]) continue;
      const std::uint32_t token = tokens_[p];
      if (token == kAnyRun || token == kRunToFinalDot) {
        current_[p + 1] = 1;
      } else if (token == kOneOrNoneAtDot && (c == '.' || c == kEndOfName)) {
        std::size_t q = p;
        while (q < end && tokens_[q] == kOneOrNoneAtDot) ++q;
        current_[q] = 1;
      } else if (token == kDotOrEnd && c == kEndOfName) {
        current_[p + 1] = 1;
      }
    }
  };

  for (std::size_t pos = 0; pos < name.size();) {
    std::size_t length = 1;
    const std::uint32_t c = FoldedAt(name, pos, length);
    close(c);
    std::fill(next_.begin(), next_.end(), 0);
    bool any = false;
    for (std::size_t p = 0; p < end; ++p) {
      if (!current_[p]) continue;
      const std::uint32_t token = tokens_[p];
      std::size_t target = end + 1;  // none
      if (token == kAnyRun) {
        target = p;
      } else if (token == kRunToFinalDot) {
        if (c != '.' || pos < finalDot) target = p;
      } else if (token == kOneOrNoneAtDot) {
        if (c != '.') target = p + 1;
      } else if (token == kDotOrEnd) {
        if (c == '.') target = p + 1;
      } else if (token == c) {
        target = p + 1;
      }
      if (target <= end) {
        next_[target] = 1;
        any = true;
      }
    }
    if (!any) return false;
    current_.swap(next_);
    pos += length;
  }
  close(kEndOfName);
  return current_[end] != 0;
}

bool MaskMatches(std::string_view mask, std::string_view name) {
  return MaskMatcher(mask).Matches(name);
}

}  // namespace quindova::platform
