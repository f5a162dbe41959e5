/*
 * Stores a 32-bit attribute word as the four bytes of one extended attribute, highest byte first,
 * and reads it back; both directions answer 0 or an errno value.
 */
#include <cerrno>

#include "platform/linux/WindowsWordStores.h"

namespace quindova::platform::linux_fs {
namespace {

constexpr const char* kNtfsAttribute = "system.ntfs_attrib_be";

}  // namespace

int NtfsAttributeStore::ReadStored(const EntryAt& entry, std::uint32_t& word) {
  unsigned char bytes[4];
  const long size = xattrs_.Get(entry, kNtfsAttribute, bytes, sizeof bytes);
  if (size < 0) return errno;
  if (size != sizeof bytes) return EIO;
  // Bytes 00 00 01 20 give 0x120. Widening comes first because 0x80 shifted by 24 would overflow a
  // signed int.
  word = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
  return 0;
}

int NtfsAttributeStore::WriteStored(const EntryAt& entry, std::uint32_t word) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
      static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
  return xattrs_.Set(entry, kNtfsAttribute, bytes, sizeof bytes) == 0 ? 0 : errno;
}

}  // namespace quindova::platform::linux_fs
