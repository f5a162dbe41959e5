#include "profile/Profile.h"

#include <cerrno>
#include <optional>

#include "platform/FileContents.h"

namespace quindova::profile {
namespace {

// The longest meaningful profile: flags, then seven texts of the greatest length with their
// ends. Anything past it can only be ignored trailing bytes or an over-long text.
constexpr std::size_t kMaxProfileBytes = kFlagCount + kTextCount * (kMaxTextBytes + 1);

// The smallest profile: 18 flag bytes and seven empty texts, each a lone byte 0.
constexpr std::size_t kMinProfileBytes = kFlagCount + kTextCount;

constexpr std::string_view kNotAProfilePrefix = "not a profile: ";

platform::Status NotAProfile(const std::string& why) {
  return platform::Status::Failure(kNotAProfile, std::string(kNotAProfilePrefix) + why);
}

// Length of the valid UTF-8 sequence starting at `at`, or 0 when none starts there.
// Overlong forms, surrogates and code points past U+10FFFF are not valid.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it leaves undefined
// map to the control characters of the same value, as Windows itself converts them, so that
// no byte of a name is lost.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    char32_t code = (byte >= 0x80 && byte <= 0x9F) ? kWindows1252High[byte - 0x80] : byte;
    AppendUtf8(code, out);
  }
  return out;
}

// Texts written here are UTF-8; a profile written on Windows holds its texts in the ANSI code
// page instead, which is taken to be Windows-1252.
std::string TextFromFile(std::string_view bytes) {
  return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

const char* OrdinalText(std::size_t index) {
  static const char* const kNames[kTextCount] = {"1", "2", "3", "4", "5", "6", "7"};
  return kNames[index];
}

// Why a cut count's text is no count the windows could have saved, or none when it is one:
// the spinners write decimal digits only.
std::optional<std::string> NotACount(std::string_view text) {
  if (text.empty()) return "is empty";
  if (text.find_first_not_of("0123456789") != std::string_view::npos) {
    return "holds a character that is not a digit";
  }
  return std::nullopt;
}

// "the cut-first count (text 5) " or the cut-last one's, for `index`.
std::string CountName(std::size_t index) {
  return std::string(index == kCutFirstCount ? "the cut-first" : "the cut-last") + " count (text " +
         OrdinalText(index) + ") ";
}

}  // namespace

std::string EncodeProfile(const Profile& profile) {
  std::string bytes;
  for (bool flag : profile.flags) bytes += flag ? '\1' : '\0';
  for (const std::string& text : profile.texts) {
    bytes += text;
    bytes += '\0';
  }
  return bytes;
}

platform::Status CheckEncodable(const Profile& profile) {
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const std::string& text = profile.texts[i];
    if (text.find('\0') != std::string::npos) {
      return platform::Status::Failure(EINVAL,
                                       std::string("text ") + OrdinalText(i) + " holds a byte 0");
    }
    if (text.size() > kMaxTextBytes) {
      return platform::Status::Failure(EINVAL, std::string("text ") + OrdinalText(i) +
                                                   " is longer than " +
                                                   std::to_string(kMaxTextBytes) + " bytes");
    }
  }
  // A count that would not load again.
  for (std::size_t i : {kCutFirstCount, kCutLastCount}) {
    if (const std::optional<std::string> why = NotACount(profile.texts[i])) {
      return platform::Status::Failure(EINVAL, CountName(i) + *why);
    }
  }
  return platform::Status::Success();
}

platform::Status DecodeProfile(std::string_view bytes, Profile& profile) {
  if (bytes.empty()) return NotAProfile("the file is empty");
  if (bytes.size() < kMinProfileBytes) {
    return NotAProfile(std::to_string(bytes.size()) +
                       " bytes, shorter than the smallest profile (" +
                       std::to_string(kMinProfileBytes) + " bytes)");
  }
  Profile read;
  for (std::size_t i = 0; i < kFlagCount; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte > 1) {
      return NotAProfile("flag byte " + std::to_string(i + 1) + " is " + std::to_string(byte) +
                         ", not 0 or 1");
    }
    read.flags[i] = byte == 1;
  }
  std::size_t at = kFlagCount;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    std::size_t end = bytes.find('\0', at);
    // Measured against the limit before looking for the end, so that a text without one is
    // named for its length when it is too long already.
    std::size_t length = (end == std::string_view::npos ? bytes.size() : end) - at;
    if (length > kMaxTextBytes) {
      return NotAProfile(std::string("text ") + OrdinalText(i) + " is longer than " +
                         std::to_string(kMaxTextBytes) + " bytes");
    }
    if (end == std::string_view::npos) {
      return NotAProfile(std::string("text ") + OrdinalText(i) + " runs past the end of the file");
    }
    const std::string_view text = bytes.substr(at, length);
    if (i == kCutFirstCount || i == kCutLastCount) {
      if (const std::optional<std::string> why = NotACount(text)) {
        return NotAProfile(CountName(i) + *why);
      }
    }
    read.texts[i] = TextFromFile(text);
    at = end + 1;
  }
  profile = std::move(read);
  return platform::Status::Success();
}

std::optional<std::string> WhyNotAProfile(const platform::Status& status) {
  if (status.code != kNotAProfile || !status.reason.starts_with(kNotAProfilePrefix)) {
    return std::nullopt;
  }
  return status.reason.substr(kNotAProfilePrefix.size());
}

platform::Status SaveProfileFile(const std::string& path, const Profile& profile) {
  platform::Status check = CheckEncodable(profile);
  if (!check.ok()) return check;
  return platform::ReplaceFileSafely(path, EncodeProfile(profile));
}

platform::Status LoadProfileFile(const std::string& path, Profile& profile) {
  std::string bytes;
  platform::Status status = platform::ReadFileHead(path, kMaxProfileBytes, bytes);
  if (!status.ok()) return status;
  return DecodeProfile(bytes, profile);
}

run::RunOptions ToRunOptions(const Profile& profile, std::int32_t caseMode) {
  const auto& f = profile.flags;
  const auto& t = profile.texts;
  run::RunOptions options;
  options.pattern = t[kPattern];
  options.acceptHidden = f[kAcceptHidden];
  options.acceptSystem = f[kAcceptSystem];
  options.acceptReadOnly = f[kAcceptReadOnly];
  options.acceptArchive = f[kAcceptArchive];
  options.acceptAny = f[kAcceptAny];
  options.setHidden = f[kSetHidden];
  options.setSystem = f[kSetSystem];
  options.setReadOnly = f[kSetReadOnly];
  options.setArchive = f[kSetArchive];
  options.modifyAttributes = f[kModifyAttributes];
  options.modifyName = f[kModifyName];
  options.addPrefix = f[kAddPrefix];
  options.prefix = t[kPrefix];
  options.addSuffix = f[kAddSuffix];
  options.suffix = t[kSuffix];
  options.addPostfix = f[kAddPostfix];
  options.postfix = t[kPostfix];
  options.removePostfix = f[kRemovePostfix];
  options.cutFirst = f[kCutFirst];
  options.cutFirstCount = t[kCutFirstCount];
  options.cutLast = f[kCutLast];
  options.cutLastCount = t[kCutLastCount];
  options.removeFromName = f[kRemoveFromName];
  options.removeText = t[kRemoveText];
  options.caseMode = caseMode;
  return options;
}

}  // namespace quindova::profile
