#pragma once
// File services for a dry run: they read through to the real ones but change nothing.
// A rename or attribute change succeeds or fails as it would have, judged from the real
// folders, the access the real services foresee, and the changes the preview has already
// pretended to make; and later questions see those changes as the run would meet them: a
// renamed entry is found under its new name, a path leads to whatever folder now bears its
// names (a folder renamed away lists nothing, one renamed into the path lists its own
// entries), and a listing shows the flags given to an entry, to a folder's "." and ".."
// entries, and to a file through another of its names.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace quindova::run {

class PreviewFileServices : public platform::FileServices {
 public:
  explicit PreviewFileServices(platform::FileServices& real) : real_(real) {}

  using platform::FileServices::ListFolder;
  std::vector<platform::ListedEntry> ListFolder(const std::string& folder, const std::string& mask,
                                                platform::Status& status) override;
  platform::Status ProbeFolder(const std::string& folder) override;
  bool Exists(const std::string& folder, const std::string& name) override;
  platform::Status RenameNoReplace(const std::string& folder, const std::string& name,
                                   const std::string& newName) override;
  platform::Status CheckNewName(const std::string& folder, const std::string& newName) override;
  platform::Status SetAttributes(const std::string& folder, const std::string& name,
                                 std::uint32_t word) override;
  platform::Status CheckRenameAccess(const std::string& folder, const std::string& name) override;
  platform::Status CheckAttributesAccess(const std::string& folder, const std::string& name,
                                         std::uint32_t flags) override;
  std::optional<platform::FileIdentity> IdentityOf(const std::string& folder,
                                                   const std::string& name) override;
  std::uint32_t WordWithFlags(const std::string& folder, const std::string& name,
                              std::uint32_t listed, std::uint32_t flags) override;
  void ForgetFolders() override { real_.ForgetFolders(); }

 private:
  // What the preview pretends to have done inside one real folder.
  struct FolderChanges {
    std::map<std::string, std::string> newNameOf;   // real name -> name it now bears
    std::map<std::string, std::string> realNameOf;  // name it now bears -> real name
    std::map<std::string, std::uint32_t> flagsOf;   // real name -> flags it now bears
    // Real names that still find their entry after its rename: on a volume that ignores
    // letter case, a new name that differs in case alone.
    std::set<std::string> stillFound;
  };

  // The real folder that `folder`, a path as the run sees it, now leads to; none when a
  // folder on the way was renamed away and nothing took its name.
  std::optional<std::string> RealFolder(const std::string& folder) const;
  // The real name of the entry of `realFolder` that now bears `name`; none when no entry
  // bears it.
  std::optional<std::string> RealNameOf(const std::string& realFolder, const std::string& name);
  // Whether `holder`, the real name found for a new name, is the entry `realName` itself.
  bool NamesTheSameEntry(const std::string& realFolder, const std::string& holder,
                         const std::string& realName);
  // The flags the preview gave the entry `entry` of `realFolder`, as listed, if any.
  std::optional<std::uint32_t> FlagsGiven(const std::string& realFolder,
                                          const platform::ListedEntry& entry);
  // The flags the preview gave the folder at `realFolder` through its parent, if any.
  std::optional<std::uint32_t> FolderFlagsGiven(const std::string& realFolder) const;
  // Notes the links and the files with further names among `entries`, `realFolder`'s.
  void RememberKinds(const std::string& realFolder,
                     const std::vector<platform::ListedEntry>& entries);

  platform::FileServices& real_;
  std::map<std::string, FolderChanges> changes_;  // by real folder
  bool renamedAny_ = false;
  // Flags given to files that may bear further names, by file.
  std::map<platform::FileIdentity, std::uint32_t> flagsOfFile_;
  // Links seen in listings, by real folder: their own flags cannot be set.
  std::map<std::string, std::set<std::string>> links_;
  // Files seen with further names, by real folder.
  std::map<std::string, std::set<std::string>> shared_;
};

}  // namespace quindova::run
