/*
 * Computes attribute words in which the normal bit stands only when no other bit does.
 */
#include "platform/FileServices.h"

namespace quindova::platform {

std::uint32_t WithNormalBit(std::uint32_t word) {
  word &= ~std::uint32_t{kNormal};
  return word == 0 ? std::uint32_t{kNormal} : word;
}

std::uint32_t FileServices::WordWithFlags(const std::string& folder, const std::string& name,
                                          std::uint32_t listed, std::uint32_t flags) {
  (void)folder;
  (void)name;
  // A listed 33 given flags 0 loses both bits and becomes 128; a folder's 16 stays 16.
  return WithNormalBit((listed & ~kSettableAttributes) | (flags & kSettableAttributes));
}

}  // namespace quindova::platform
