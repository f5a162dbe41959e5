#pragma once
// The profile file: 18 flag bytes, then the texts of the seven edit fields, each ended by a
// byte 0. No header. Texts are held here as UTF-8.

#include <array>
#include <cstddef>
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
// kMaxTextBytes and none holding a byte 0 (which would end it early in the file).
platform::Status CheckEncodable(const Profile& profile);

// Reads a whole profile from `bytes`. Fails with a reason, and leaves `profile` as it was,
// when the bytes end before the seventh text has ended or a text is longer than
// kMaxTextBytes. Bytes after the seventh text are ignored. A text that is not valid UTF-8
// is read as Windows-1252 and converted to UTF-8.
platform::Status DecodeProfile(std::string_view bytes, Profile& profile);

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
