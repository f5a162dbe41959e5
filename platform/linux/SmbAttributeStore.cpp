/*
 * Stores a 32-bit attribute word as the four bytes of one extended attribute, lowest byte first,
 * and reads it back; both directions answer 0 or an errno value.
 */
#include <cerrno>

#include "platform/linux/WindowsWordStores.h"

namespace quindova::platform::linux_fs {
namespace {

constexpr const char* kSmbAttribute = "user.cifs.dosattrib";

}  // namespace

int SmbAttributeStore::ReadStored(const EntryAt& entry, std::uint32_t& word) {
  unsigned char bytes[4];
  const long size = xattrs_.Get(entry, kSmbAttribute, bytes, sizeof bytes);
  if (size < 0) return errno;
  // A shorter value is no whole word, so `word` keeps what the caller had in it.
  if (size != sizeof bytes) return EIO;
  word = std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[1]} << 8 | bytes[0];
  return 0;
}

int SmbAttributeStore::WriteStored(const EntryAt& entry, std::uint32_t word) {
  // 0x120 is stored as 20 01 00 00, whatever the byte order of the processor.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
      static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
  return xattrs_.Set(entry, kSmbAttribute, bytes, sizeof bytes) == 0 ? 0 : errno;
}

}  // namespace quindova::platform::linux_fs
