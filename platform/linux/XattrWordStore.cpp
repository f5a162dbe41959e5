/*
 * Carries the 32-bit word to and from a 4-byte extended attribute, in the byte order given at
 * construction, and hands plain error numbers back to the base class.
 */
#include <cerrno>

#include "platform/linux/WindowsWordStores.h"

namespace quindova::platform::linux_fs {

int XattrWordStore::ReadStored(const EntryAt& entry, std::uint32_t& word) {
  unsigned char bytes[4];
  const long size = xattrs_.Get(entry, name_, bytes, sizeof bytes);
  if (size < 0) return errno;
  // A value shorter than 4 bytes is an error and leaves `word` untouched.
  if (size != sizeof bytes) return EIO;
  word = 0;
  // Takes the most significant byte first: 0x22 is 00 00 00 22 big-endian, and 22 00 00 00
  // little-endian, read from its end.
  for (int i = 0; i < 4; ++i) {
    const int at = order_ == ByteOrder::kBigEndian ? i : 3 - i;
    word = word << 8 | bytes[at];
  }
  return 0;
}

int XattrWordStore::WriteStored(const EntryAt& entry, std::uint32_t word) {
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i) {
    const int at = order_ == ByteOrder::kBigEndian ? 3 - i : i;
    bytes[at] = static_cast<unsigned char>(word >> (8 * i));
  }
  return xattrs_.Set(entry, name_, bytes, sizeof bytes) == 0 ? 0 : errno;
}

}  // namespace quindova::platform::linux_fs
