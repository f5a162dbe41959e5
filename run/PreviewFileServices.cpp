#include "run/PreviewFileServices.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Mask.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace quindova::run {
namespace {

using platform::ListedEntry;
using platform::Status;

constexpr std::uint32_t kSettableFlags =
    platform::kReadOnly | platform::kHidden | platform::kSystem | platform::kArchive;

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

// Listing order: "." and ".." first, then by upper-cased name, byte by byte.
void SortAsListed(std::vector<ListedEntry>& entries) {
  auto rank = [](const std::string& name) { return name == "." ? 0 : name == ".." ? 1 : 2; };
  std::vector<std::pair<std::string, ListedEntry>> keyed;
  keyed.reserve(entries.size());
  for (auto& entry : entries) keyed.emplace_back(platform::ToUpper(entry.name), std::move(entry));
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    int rankA = rank(a.second.name), rankB = rank(b.second.name);
    if (rankA != rankB) return rankA < rankB;
    return a.first < b.first;
  });
  entries.clear();
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
}

}  // namespace

bool PreviewFileServices::IsGone(const std::string& folder) const {
  if (goneFolders_.empty()) return false;
  for (std::size_t end = 1; end <= folder.size(); ++end) {
    if (platform::IsPathSeparator(folder[end - 1]) && goneFolders_.count(folder.substr(0, end))) {
      return true;
    }
  }
  return false;
}

bool PreviewFileServices::RealNameOf(const std::string& folder, const std::string& name,
                                     std::string& real) {
  if (IsGone(folder)) return false;
  auto changes = changes_.find(folder);
  if (changes != changes_.end()) {
    auto renamedHere = changes->second.realNameOf.find(name);
    if (renamedHere != changes->second.realNameOf.end()) {
      real = renamedHere->second;
      return true;
    }
    if (changes->second.newNameOf.count(name)) return false;  // renamed away
  }
  if (!real_.Exists(folder, name)) return false;
  real = name;
  return true;
}

void PreviewFileServices::RememberLinks(const std::string& folder,
                                        const std::vector<ListedEntry>& entries) {
  for (const ListedEntry& entry : entries) {
    if (entry.attributes & platform::kReparsePoint) links_[folder].insert(entry.name);
  }
}

std::vector<ListedEntry> PreviewFileServices::ListFolder(const std::string& folder,
                                                         const std::string& mask) {
  if (IsGone(folder)) return {};
  auto found = changes_.find(folder);
  if (found == changes_.end()) {
    std::vector<ListedEntry> listed = real_.ListFolder(folder, mask);
    RememberLinks(folder, listed);
    return listed;
  }

  // Entries renamed by the preview are matched by the names they now bear, so the whole
  // folder is read and the mask applied here.
  const FolderChanges& changes = found->second;
  std::vector<ListedEntry> whole = real_.ListFolder(folder, "*");
  RememberLinks(folder, whole);
  std::vector<ListedEntry> listed;
  for (ListedEntry entry : whole) {
    auto attributes = changes.attributesOf.find(entry.name);
    if (attributes != changes.attributesOf.end()) {
      entry.attributes = (entry.attributes & ~kSettableFlags) | attributes->second;
    }
    auto renamed = changes.newNameOf.find(entry.name);
    if (renamed != changes.newNameOf.end()) entry.name = renamed->second;
    if (platform::MaskMatches(mask, entry.name)) listed.push_back(std::move(entry));
  }
  if (!changes.newNameOf.empty()) SortAsListed(listed);
  return listed;
}

bool PreviewFileServices::CanListFolder(const std::string& folder) {
  return !IsGone(folder) && real_.CanListFolder(folder);
}

bool PreviewFileServices::Exists(const std::string& folder, const std::string& name) {
  std::string real;
  return RealNameOf(folder, name, real);
}

Status PreviewFileServices::RenameNoReplace(const std::string& folder, const std::string& name,
                                            const std::string& newName) {
  if (newName == name) return Status::Success();
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  if (Status valid = CheckNewName(folder, newName); !valid.ok()) return valid;
  std::string real;
  if (!RealNameOf(folder, name, real)) return NoSuchEntry();
  if (Exists(folder, newName)) return Status::Failure(EEXIST, "name exists");

  FolderChanges& changes = changes_[folder];
  changes.realNameOf.erase(name);
  std::string oldPath = folder + real + platform::PathSeparator();
  if (newName == real) {  // back to where it started
    changes.newNameOf.erase(real);
    goneFolders_.erase(oldPath);
  } else {
    changes.newNameOf[real] = newName;
    changes.realNameOf[newName] = real;
    goneFolders_.insert(oldPath);
  }
  return Status::Success();
}

// The name itself is judged by the real services: its form, and what the volume can hold.
Status PreviewFileServices::CheckNewName(const std::string& folder, const std::string& newName) {
  return real_.CheckNewName(folder, newName);
}

Status PreviewFileServices::SetAttributes(const std::string& folder, const std::string& name,
                                          std::uint32_t word) {
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  std::string real;
  if (!RealNameOf(folder, name, real)) return NoSuchEntry();
  auto links = links_.find(folder);
  if (links != links_.end() && links->second.count(real)) {
    return Status::Failure(EPERM, "symbolic link");
  }
  changes_[folder].attributesOf[real] = word & kSettableFlags;
  return Status::Success();
}

}  // namespace quindova::run
