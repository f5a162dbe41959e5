#pragma once
// The stores of the volumes that keep the real Windows attribute word: NTFS (through the
// kernel's ntfs3 driver or ntfs-3g), SMB mounts and FAT. Read only, hidden and system are
// the word's own bits there, never derived from permission bits or dot names; setting
// changes the four flags in the word and keeps every other bit.

#include <cstdint>

#include "platform/linux/AttributeStore.h"

namespace quindova::platform::linux_fs {

class WindowsWordStore : public AttributeStore {
 public:
  explicit WindowsWordStore(SystemCalls& calls) : calls_(calls) {}

  std::uint32_t ReadWord(const EntryAt& entry, ListedFacts& facts) override;
  Status SetFlags(const EntryAt& entry, std::uint32_t flags, ListedFacts* facts) override;
  // The state is the word, as 4 bytes, least significant first.
  Status ReadState(const EntryAt& entry, StoredFlags& state) override;
  Status PlanState(const EntryAt& entry, std::uint32_t flags, const ListedFacts* facts,
                   StoredFlags& before, StoredFlags& after) override;
  Status WriteState(const EntryAt& entry, const StoredFlags& state) override;

 protected:
  // The word as the volume holds it; 0 on success, else the error number.
  virtual int ReadStored(const EntryAt& entry, std::uint32_t& word) = 0;
  virtual int WriteStored(const EntryAt& entry, std::uint32_t word) = 0;
  // Whether the volume writes a word without flags as 128 ("normal") rather than as 0.
  virtual bool MarksNoFlagsAsNormal() const = 0;

  SystemCalls& calls_;

 private:
  Status RefuseLink(const EntryAt& entry, const ListedFacts* facts);
  std::uint32_t Updated(std::uint32_t word, std::uint32_t flags) const;
};

// A word kept as a 4-byte extended attribute of the entry: system.ntfs_attrib_be on NTFS
// (big-endian, as ntfs3 and ntfs-3g both offer it) and user.cifs.dosattrib on SMB mounts
// (the server's word, little-endian; the client sends a new value on to the server). Both
// write a word without flags as 128: SMB reads 0 as "leave the attributes as they are".
class XattrWordStore final : public WindowsWordStore {
 public:
  enum class ByteOrder { kBigEndian, kLittleEndian };

  XattrWordStore(SystemCalls& calls, ExtendedAttributes& xattrs, const char* name, ByteOrder order)
      : WindowsWordStore(calls), xattrs_(xattrs), name_(name), order_(order) {}

 private:
  int ReadStored(const EntryAt& entry, std::uint32_t& word) override;
  int WriteStored(const EntryAt& entry, std::uint32_t word) override;
  bool MarksNoFlagsAsNormal() const override { return true; }

  ExtendedAttributes& xattrs_;
  const char* const name_;
  const ByteOrder order_;
};

// The FAT directory entry's attribute byte, through the FAT ioctls on the entry opened
// read-only (a descriptor opened with O_PATH takes no ioctl).
class FatAttributeStore final : public WindowsWordStore {
 public:
  using WindowsWordStore::WindowsWordStore;

 private:
  int ReadStored(const EntryAt& entry, std::uint32_t& word) override;
  int WriteStored(const EntryAt& entry, std::uint32_t word) override;
  bool MarksNoFlagsAsNormal() const override { return false; }

  int OnEntry(const EntryAt& entry, unsigned long request, std::uint32_t& word);
};

}  // namespace quindova::platform::linux_fs
