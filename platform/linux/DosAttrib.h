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

// The legacy text for `word` ("0x" and lowercase hex, no NUL), which Samba and Wine both read.
std::string FormatDosAttrib(std::uint32_t word);

}  // namespace quindova::platform::linux_fs
