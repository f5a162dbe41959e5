#pragma once
// The profile file: 18 flag bytes, then the texts of the seven edit fields, each ended by a
// byte 0. No header. Texts are held here as UTF-8.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileServices.h"
#include "run/RunOptions.h"

namespace quindova::profile {

inline constexpr std::size_t kFlagCount = 18;
inline constexpr std::size_t kTextCount = 7;
inline constexpr std::size_t kMaxTextBytes = 32767;

// Position of each flag byte in the file.
enum Flag : std::size_t {
  kAcceptHidden,      // CheckBox1
  kAcceptSystem,      // CheckBox2
  kAcceptReadOnly,    // CheckBox3
  kAcceptArchive,     // CheckBox4
  kSetHidden,         // CheckBox5
  kSetSystem,         // CheckBox6
  kSetReadOnly,       // CheckBox7
  kSetArchive,        // CheckBox8
  kAcceptAny,         // CheckBox9
  kModifyAttributes,  // CheckBox10
  kModifyName,        // CheckBox12
  kAddPrefix,         // CheckBox13
  kAddSuffix,         // CheckBox14
  kAddPostfix,        // CheckBox15
  kRemovePostfix,     // CheckBox16
  kCutFirst,          // CheckBox17
  kRemoveFromName,    // CheckBox18
  kCutLast,           // CheckBox19
};

// Position of each text in the file.
enum Text : std::size_t {
  kPattern,        // Edit1
  kPrefix,         // Edit2
  kSuffix,         // Edit3
  kPostfix,        // Edit4
  kCutFirstCount,  // Edit5
  kRemoveText,     // Edit6
  kCutLastCount,   // Edit7
};

struct Profile {
  std::array<bool, kFlagCount> flags{};
  std::array<std::string, kTextCount> texts{"", "", "", "", "0", "", "0"};

  bool operator==(const Profile&) const = default;
};

// The file's bytes for `profile`.
std::string EncodeProfile(const Profile& profile);

// Whether `profile` can be written so that it reads back the same: no text longer than
// kMaxTextBytes, none holding a byte 0 (which would end it early in the file), and cut counts
// of decimal digits only.
platform::Status CheckEncodable(const Profile& profile);

// The code of a failure for bytes that are no profile, apart from every errno value and from
// platform::Status::kNoFolder. Its reason reads "not a profile: WHY".
inline constexpr int kNotAProfile = -3;

// Reads a whole profile from `bytes`. Fails with code kNotAProfile and a reason, leaving
// `profile` as it was, when the bytes are no profile the windows could have saved:
// - fewer bytes than the smallest profile (18 flags and seven empty texts: 25 bytes);
// - a flag byte other than 0 or 1;
// - a text that runs past the end of the bytes (no byte 0 ends it), or is longer than
//   kMaxTextBytes;
// - a cut count (text 5 or 7) that is empty or holds anything but the digits 0 to 9.
// Bytes after the seventh text are ignored. A text that is not valid UTF-8 is read as
// Windows-1252 and converted to UTF-8.
platform::Status DecodeProfile(std::string_view bytes, Profile& profile);

// For a failure of DecodeProfile or LoadProfileFile that refused the bytes as no profile,
// why (its reason without "not a profile: "); none for any other status, such as a file that
// could not be read.
std::optional<std::string> WhyNotAProfile(const platform::Status& status);

// Saves `profile` to `path` as platform::ReplaceFileSafely writes a file: a file the user
// may not write is refused, an earlier file is replaced whole where it can be, keeping its
// owner, mode and attributes, and written in place where it cannot. A profile that
// CheckEncodable refuses is not written.
platform::Status SaveProfileFile(const std::string& path, const Profile& profile);

// Loads `profile` from `path`; on failure `profile` is left as it was.
platform::Status LoadProfileFile(const std::string& path, Profile& profile);

// The run options a profile holds (the case selector is not stored in profiles).
run::RunOptions ToRunOptions(const Profile& profile, std::int32_t caseMode = -1);

}  // namespace quindova::profile
