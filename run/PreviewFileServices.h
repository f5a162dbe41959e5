#pragma once
// File services for a dry run: they read through to the real ones but change nothing.
// A rename or attribute change succeeds or fails as it would have, judged from the real
// folders and the changes the preview has already pretended to make, and later questions
// see those changes: a renamed entry is found under its new name, a renamed folder can no
// longer be listed under its old path.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace quindova::run {

class PreviewFileServices : public platform::FileServices {
 public:
  explicit PreviewFileServices(platform::FileServices& real) : real_(real) {}

  std::vector<platform::ListedEntry> ListFolder(const std::string& folder,
                                                const std::string& mask) override;
  bool CanListFolder(const std::string& folder) override;
  bool Exists(const std::string& folder, const std::string& name) override;
  platform::Status RenameNoReplace(const std::string& folder, const std::string& name,
                                   const std::string& newName) override;
  platform::Status CheckNewName(const std::string& folder, const std::string& newName) override;
  platform::Status SetAttributes(const std::string& folder, const std::string& name,
                                 std::uint32_t word) override;
  void ForgetFolders() override { real_.ForgetFolders(); }

 private:
  // What the preview pretends to have done inside one folder.
  struct FolderChanges {
    std::map<std::string, std::string> newNameOf;       // real name -> name it now bears
    std::map<std::string, std::string> realNameOf;      // name it now bears -> real name
    std::map<std::string, std::uint32_t> attributesOf;  // real name -> flags it now bears
  };

  // Whether `folder` lies in (or is) a folder the preview has renamed away.
  bool IsGone(const std::string& folder) const;
  // The real name of the entry that now bears `name`, or none when no entry bears it.
  bool RealNameOf(const std::string& folder, const std::string& name, std::string& real);
  // Notes the links among `entries`, the listing of `folder`.
  void RememberLinks(const std::string& folder, const std::vector<platform::ListedEntry>& entries);

  platform::FileServices& real_;
  std::map<std::string, FolderChanges> changes_;
  std::set<std::string> goneFolders_;  // old paths of renamed folders, ending in "/"
  // Links seen in listings, by folder: their own flags cannot be set.
  std::map<std::string, std::set<std::string>> links_;
};

}  // namespace quindova::run
