#pragma once
// The file services on Windows. Every call goes through the wide (UTF-16) API with the
// extended-length form of the folder, so paths longer than 260 characters work and a name is
// addressed exactly as listed (a trailing dot or space included). The folder's absolute form
// is worked out once per listing and reused by the calls that follow it. A listing reads each
// entry's file ID along with its name and word, from the open folder, so that a journal
// knows every file it changes without opening one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace quindova::platform::win32 {

// What a listing and IdentityOf read of a file's volume, so that both read its file IDs the
// same way: its serial number, and whether the IDs are 128-bit (ReFS).
struct VolumeIds {
  std::uint64_t serial = 0;
  bool wideIds = false;
};

class Win32FileServices final : public FileServices {
 public:
  using FileServices::ListFolder;
  std::vector<ListedEntry> ListFolder(const std::string& folder, const std::string& mask,
                                      Status& status) override;
  Status ProbeFolder(const std::string& folder) override;
  bool Exists(const std::string& folder, const std::string& name) override;
  Status RenameNoReplace(const std::string& folder, const std::string& name,
                         const std::string& newName) override;
  Status CheckNewName(const std::string& folder, const std::string& newName) override;
  Status SetAttributes(const std::string& folder, const std::string& name,
                       std::uint32_t word) override;

  // The stored flags are the attribute word, as 4 bytes, least significant first.
  Status ReadStoredFlags(const std::string& folder, const std::string& name,
                         StoredFlags& now) override;
  Status PlanFlags(const std::string& folder, const std::string& name, std::uint32_t word,
                   StoredFlags& before, StoredFlags& after) override;
  Status WriteStoredFlags(const std::string& folder, const std::string& name,
                          const StoredFlags& state) override;
  std::optional<FileIdentity> IdentityOf(const std::string& folder,
                                         const std::string& name) override;

 private:
  // The entry's extended-length path and its word, refusing a reparse point's.
  Status EntryWord(const std::string& folder, const std::string& name, std::wstring& entry,
                   std::uint32_t& word);
  std::optional<std::wstring> FolderPath(const std::string& folder);

  std::string cachedFolder_;                // the folder of the last listing ...
  std::optional<std::wstring> cachedPath_;  // ... and its extended form
  // What a listing reads at a time, aligned for its records and kept for the next listing.
  std::vector<std::uint64_t> listingBuffer_;
  std::optional<VolumeIds> lastVolume_;  // the volume of the last listing or IdentityOf
};

}  // namespace quindova::platform::win32
