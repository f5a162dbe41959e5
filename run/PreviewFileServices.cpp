#include "run/PreviewFileServices.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/Mask.h"
#include "platform/NtfsCase.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace quindova::run {
namespace {

using platform::ListedEntry;
using platform::Status;

// The reasons below are worded as the real file services word them, so that a preview's
// log lines read exactly as the run's.
Status NoSuchEntry() { return Status::Failure(ENOENT, std::strerror(ENOENT)); }

// A name that may stand for an existing entry other than the folder and its parent.
Status CheckEntryName(const std::string& name) {
  if (name.empty()) return Status::Failure(EINVAL, "empty name");
  if (name == "." || name == "..") return Status::Failure(EINVAL, "not for . or ..");
  for (char c : name) {
    if (platform::IsPathSeparator(c)) {
      return Status::Failure(EINVAL, std::string("name contains ") + c);
    }
  }
  if (name.find('\0') != std::string::npos) {
    return Status::Failure(EINVAL, "name contains a NUL byte");
  }
  return Status::Success();
}

// Listing order, as the real services list a folder (NtfsCase.h).
void SortAsListed(std::vector<ListedEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
    return platform::ListedBefore(a.name, b.name);
  });
}

// The parent folder of `folder` ("<parent>name/") and the folder's name in it; false for a
// root or the current folder, which have none the run could have changed.
bool SplitFolder(std::string_view folder, std::string_view& parent, std::string_view& name) {
  if (folder.size() < 2 || !platform::IsPathSeparator(folder.back())) return false;
  std::size_t start = folder.size() - 1;
  while (start > 0 && !platform::IsPathSeparator(folder[start - 1])) --start;
  name = folder.substr(start, folder.size() - 1 - start);
  parent = folder.substr(0, start);
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::optional<std::string> PreviewFileServices::RealFolder(const std::string& folder) const {
  if (!renamedAny_) return folder;
  // Renames stay inside a folder, so the path is followed one name at a time, each looked
  // up among the changes of the real folder reached so far.
  std::string real;
  real.reserve(folder.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (!platform::IsPathSeparator(folder[i])) continue;
    const std::string component = folder.substr(start, i - start);
    const std::string* realComponent = &component;
    auto changes = changes_.find(real);
    if (changes != changes_.end() && !component.empty()) {
      auto renamedHere = changes->second.realNameOf.find(component);
      if (renamedHere != changes->second.realNameOf.end()) {
        realComponent = &renamedHere->second;
      } else if (changes->second.newNameOf.count(component) &&
                 !changes->second.stillFound.count(component)) {
        return std::nullopt;  // renamed away, and no other entry took the name
      }
    }
    real.append(*realComponent).push_back(folder[i]);
    start = i + 1;
  }
  real.append(folder, start, std::string::npos);
  return real;
}

std::optional<std::string> PreviewFileServices::RealNameOf(const std::string& realFolder,
                                                           const std::string& name) {
  auto changes = changes_.find(realFolder);
  if (changes != changes_.end()) {
    auto renamedHere = changes->second.realNameOf.find(name);
    if (renamedHere != changes->second.realNameOf.end()) return renamedHere->second;
    if (changes->second.newNameOf.count(name) && !changes->second.stillFound.count(name)) {
      return std::nullopt;  // renamed away
    }
  }
  if (!real_.Exists(realFolder, name)) return std::nullopt;
  return name;
}

// On a volume that ignores letter case, a name that differs from an entry's own in case alone
// finds that entry: renaming it so is no clash, and the run's rename succeeds. A file with
// further names is never taken for itself, since two of its names in one folder do clash.
bool PreviewFileServices::NamesTheSameEntry(const std::string& realFolder,
                                            const std::string& holder,
                                            const std::string& realName) {
  if (holder == realName) return true;
  const auto shared = shared_.find(realFolder);
  if (shared != shared_.end() && shared->second.count(realName)) return false;
  const std::optional<platform::FileIdentity> found = real_.IdentityOf(realFolder, holder);
  return found && found->known() && found == real_.IdentityOf(realFolder, realName);
}

std::optional<std::uint32_t> PreviewFileServices::FolderFlagsGiven(
    const std::string& realFolder) const {
  std::string_view parent;
  std::string_view name;
  if (!SplitFolder(realFolder, parent, name)) return std::nullopt;
  auto changes = changes_.find(std::string(parent));
  if (changes == changes_.end()) return std::nullopt;
  auto flags = changes->second.flagsOf.find(std::string(name));
  if (flags == changes->second.flagsOf.end()) return std::nullopt;
  return flags->second;
}

std::optional<std::uint32_t> PreviewFileServices::FlagsGiven(const std::string& realFolder,
                                                             const ListedEntry& entry) {
  // A folder's "." and ".." are the folder and its parent, flagged (if at all) in their own
  // parents.
  if (entry.name == ".") return FolderFlagsGiven(realFolder);
  if (entry.name == "..") {
    std::string_view parent;
    std::string_view name;
    if (!SplitFolder(realFolder, parent, name)) return std::nullopt;
    return FolderFlagsGiven(std::string(parent));
  }
  // A file with further names may have been given its flags through another of them.
  if (entry.mayBeShared && !flagsOfFile_.empty()) {
    if (auto identity = real_.IdentityOf(realFolder, entry.name)) {
      auto flags = flagsOfFile_.find(*identity);
      if (flags != flagsOfFile_.end()) return flags->second;
    }
  }
  auto changes = changes_.find(realFolder);
  if (changes == changes_.end()) return std::nullopt;
  auto flags = changes->second.flagsOf.find(entry.name);
  if (flags == changes->second.flagsOf.end()) return std::nullopt;
  return flags->second;
}

void PreviewFileServices::RememberKinds(const std::string& realFolder,
                                        const std::vector<ListedEntry>& entries) {
  for (const ListedEntry& entry : entries) {
    if (entry.attributes & platform::kReparsePoint) links_[realFolder].insert(entry.name);
    if (entry.mayBeShared) shared_[realFolder].insert(entry.name);
  }
}

std::vector<ListedEntry> PreviewFileServices::ListFolder(const std::string& folder,
                                                         const std::string& mask,
                                                         platform::Status& status) {
  const std::optional<std::string> real = RealFolder(folder);
  if (!real) {
    status = platform::Status::NoFolder();
    return {};
  }
  auto found = changes_.find(*real);
  const bool renamedHere = found != changes_.end() && !found->second.newNameOf.empty();
  // Entries renamed by the preview are matched by the names they now bear, so the whole
  // folder is read and the mask applied here.
  std::vector<ListedEntry> listed = real_.ListFolder(*real, renamedHere ? "*" : mask, status);
  RememberKinds(*real, listed);
  if (changes_.empty() && flagsOfFile_.empty()) return listed;

  std::vector<ListedEntry> shown;
  shown.reserve(listed.size());
  for (ListedEntry& entry : listed) {
    std::string name = entry.name;
    if (renamedHere) {
      auto renamed = found->second.newNameOf.find(entry.name);
      if (renamed != found->second.newNameOf.end()) name = renamed->second;
    }
    if (const std::optional<std::uint32_t> flags = FlagsGiven(*real, entry)) {
      entry.attributes = real_.WordWithFlags(*real, name, entry.attributes, *flags);
    }
    entry.name = std::move(name);
    if (!renamedHere || platform::MaskMatches(mask, entry.name)) shown.push_back(std::move(entry));
  }
  if (renamedHere) SortAsListed(shown);
  return shown;
}

platform::Status PreviewFileServices::ProbeFolder(const std::string& folder) {
  const std::optional<std::string> real = RealFolder(folder);
  return real ? real_.ProbeFolder(*real) : platform::Status::NoFolder();
}

bool PreviewFileServices::Exists(const std::string& folder, const std::string& name) {
  const std::optional<std::string> real = RealFolder(folder);
  return real && RealNameOf(*real, name).has_value();
}

Status PreviewFileServices::RenameNoReplace(const std::string& folder, const std::string& name,
                                            const std::string& newName) {
  if (newName == name) return Status::Success();
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  const std::optional<std::string> real = RealFolder(folder);
  // The name itself is judged as the real rename judges it, before anything is looked up.
  if (Status valid = real_.CheckNewName(real ? *real : folder, newName); !valid.ok()) return valid;
  if (!real) return NoSuchEntry();
  const std::optional<std::string> realName = RealNameOf(*real, name);
  if (!realName) return NoSuchEntry();
  const std::optional<std::string> holder = RealNameOf(*real, newName);
  const bool itself = holder && NamesTheSameEntry(*real, *holder, *realName);
  if (holder && !itself) return Status::Failure(EEXIST, "name exists");
  if (Status access = real_.CheckRenameAccess(*real, *realName); !access.ok()) return access;

  FolderChanges& changes = changes_[*real];
  changes.realNameOf.erase(name);
  if (itself) {
    changes.stillFound.insert(*realName);
  } else {
    changes.stillFound.erase(*realName);
  }
  if (newName == *realName) {  // back to where it started
    changes.newNameOf.erase(*realName);
  } else {
    changes.newNameOf[*realName] = newName;
    changes.realNameOf[newName] = *realName;
    renamedAny_ = true;
  }
  return Status::Success();
}

// The name itself is judged by the real services: its form, and what the volume can hold.
Status PreviewFileServices::CheckNewName(const std::string& folder, const std::string& newName) {
  const std::optional<std::string> real = RealFolder(folder);
  return real_.CheckNewName(real ? *real : folder, newName);
}

Status PreviewFileServices::SetAttributes(const std::string& folder, const std::string& name,
                                          std::uint32_t word) {
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  const std::optional<std::string> real = RealFolder(folder);
  if (!real) return NoSuchEntry();
  const std::optional<std::string> realName = RealNameOf(*real, name);
  if (!realName) return NoSuchEntry();
  auto links = links_.find(*real);
  if (links != links_.end() && links->second.count(*realName)) {
    return Status::Failure(EPERM, "symbolic link");
  }
  const std::uint32_t flags = word & platform::kSettableAttributes;
  if (Status access = real_.CheckAttributesAccess(*real, *realName, flags); !access.ok()) {
    return access;
  }
  changes_[*real].flagsOf[*realName] = flags;
  auto shared = shared_.find(*real);
  if (shared != shared_.end() && shared->second.count(*realName)) {
    if (auto identity = real_.IdentityOf(*real, *realName)) flagsOfFile_[*identity] = flags;
  }
  return Status::Success();
}

Status PreviewFileServices::CheckRenameAccess(const std::string& folder, const std::string& name) {
  const std::optional<std::string> real = RealFolder(folder);
  if (!real) return NoSuchEntry();
  const std::optional<std::string> realName = RealNameOf(*real, name);
  return real_.CheckRenameAccess(*real, realName ? *realName : name);
}

Status PreviewFileServices::CheckAttributesAccess(const std::string& folder,
                                                  const std::string& name, std::uint32_t flags) {
  const std::optional<std::string> real = RealFolder(folder);
  if (!real) return NoSuchEntry();
  const std::optional<std::string> realName = RealNameOf(*real, name);
  return real_.CheckAttributesAccess(*real, realName ? *realName : name, flags);
}

std::optional<platform::FileIdentity> PreviewFileServices::IdentityOf(const std::string& folder,
                                                                      const std::string& name) {
  const std::optional<std::string> real = RealFolder(folder);
  if (!real) return std::nullopt;
  const std::optional<std::string> realName = RealNameOf(*real, name);
  if (!realName) return std::nullopt;
  return real_.IdentityOf(*real, *realName);
}

std::uint32_t PreviewFileServices::WordWithFlags(const std::string& folder, const std::string& name,
                                                 std::uint32_t listed, std::uint32_t flags) {
  const std::optional<std::string> real = RealFolder(folder);
  return real_.WordWithFlags(real ? *real : folder, name, listed, flags);
}

}  // namespace quindova::run
