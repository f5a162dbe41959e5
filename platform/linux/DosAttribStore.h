#pragma once
// The flags as Samba and Wine keep them on a Linux file system: hidden, system and archive in
// the user.DOSATTRIB extended attribute, read only in a regular file's write permission bits
// (a folder's read only in the attribute, since its permission bits must let the run rename
// inside it), and every name that starts with a dot hidden.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/linux/AttributeStore.h"

namespace quindova::platform::linux_fs {

class DosAttribStore final : public AttributeStore {
 public:
  DosAttribStore(SystemCalls& calls, ExtendedAttributes& xattrs) : calls_(calls), xattrs_(xattrs) {}

  std::uint32_t ReadWord(const EntryAt& entry, ListedFacts& facts) override;
  Status SetFlags(const EntryAt& entry, std::uint32_t flags, ListedFacts* facts) override;

  // The word ReadWord gives the entry `name`, listed with `listed`, once SetFlags has set
  // `flags` (a link's flags are never set).
  static std::uint32_t WordWithFlags(std::string_view name, std::uint32_t listed,
                                     std::uint32_t flags);

 private:
  std::optional<std::uint32_t> ReadDosAttrib(const EntryAt& entry);
  bool KeepsPermissions(const ListedFacts& facts, std::uint32_t flags);
  std::optional<mode_t> ModeInStep(mode_t mode, std::uint32_t flags);
  int ChangeMode(const EntryAt& entry, mode_t mode);

  SystemCalls& calls_;
  ExtendedAttributes& xattrs_;
  bool fchmodat2Missing_ = false;
  std::optional<mode_t> umask_;
};

}  // namespace quindova::platform::linux_fs
