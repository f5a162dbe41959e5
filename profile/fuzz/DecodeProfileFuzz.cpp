// Fuzz target for the profile reader: any bytes must give either a profile or a reason,
// never a crash, and a profile that was read must write and read back the same.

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
    Require(std::string_view(status.reason).starts_with("not a profile: "));
    return 0;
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
