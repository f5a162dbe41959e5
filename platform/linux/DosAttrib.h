#pragma once
// The user.DOSATTRIB extended attribute, where Samba and Wine keep a file's DOS flags.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindova::platform::linux_fs {

inline constexpr const char* kDosAttribName = "user.DOSATTRIB";

// The attribute word held by a user.DOSATTRIB value: either the legacy text "0x" followed by
// hex digits (with or without a closing NUL), or Samba's binary form of versions 1 to 5.
// No value when the blob is neither.
std::optional<std::uint32_t> ParseDosAttrib(std::string_view blob);

// The value to store once the bits `changed` of the word `blob` holds become those of
// `word`: Samba's binary form keeps its version and every other field, with its text and
// attribute word updated, as Samba itself rewrites it; any other value (or none) becomes
// the legacy text, keeping the bits outside `changed` that it held.
std::string UpdatedDosAttrib(const std::optional<std::string>& blob, std::uint32_t word,
                             std::uint32_t changed);

// The legacy text for `word` ("0x" and lowercase hex, no NUL), which Samba and Wine both read.
std::string FormatDosAttrib(std::uint32_t word);

}  // namespace quindova::platform::linux_fs
