// Fuzz target for the profile reader: any bytes must give either a profile or a reason,
// never a crash; a profile that was read must have come from bytes the windows could have
// saved (flags 0 or 1, counts of digits), and must write and read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profile/Profile.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quindova::profile;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Profile untouched = [] {
    Profile p;
    p.flags[kModifyName] = true;
    p.texts[kPattern] = "untouched";
    return p;
  }();
  Profile read = untouched;
  quindova::platform::Status status = DecodeProfile(bytes, read);
  if (!status.ok()) {
    Require(read == untouched);
    Require(status.code == kNotAProfile);
    Require(std::string_view(status.reason).starts_with("not a profile: "));
    Require(WhyNotAProfile(status).has_value());
    return 0;
  }
  for (std::size_t i = 0; i < kFlagCount; ++i) {
    Require(static_cast<unsigned char>(bytes[i]) <= 1);
    Require(read.flags[i] == (bytes[i] == '\1'));
  }
  for (std::size_t count : {kCutFirstCount, kCutLastCount}) {
    Require(!read.texts[count].empty());
    Require(read.texts[count].find_first_not_of("0123456789") == std::string::npos);
  }
  for (const std::string& text : read.texts) Require(text.find('\0') == std::string::npos);
  // Windows-1252 texts grow when converted, and may then be too long to write back.
  if (CheckEncodable(read).ok()) {
    Profile again;
    Require(DecodeProfile(EncodeProfile(read), again).ok());
    Require(again == read);
  }
  return 0;
}
