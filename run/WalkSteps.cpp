#include "run/WalkSteps.h"

#include <algorithm>
#include <cerrno>

#include "platform/Paths.h"
#include "run/Attributes.h"
#include "run/Journal.h"
#include "run/LogLine.h"
#include "run/NameTransform.h"

namespace quindova::run {
namespace {

using platform::FileServices;
using platform::ListedEntry;
using platform::Status;

// Only a plain folder (16) or a plain hidden folder (18) is entered: a word with any further
// bit, a symbolic link's 1024 among them, keeps the walk out.
bool HasSubfolderWord(std::uint32_t word) {
  return word == platform::kDirectory || word == (platform::kDirectory | platform::kHidden);
}

void AppendFailure(std::string& line, std::string_view what, const Status& status) {
  line += " (";
  line += what;
  line += ": ";
  AppendEscaped(line, status.reason);
  line += ')';
}

// Old path, attributeNote and " renamed to ".
void StartLine(std::string& line, const std::string& escapedFolder, const ListedEntry& entry) {
  line.clear();
  line += escapedFolder;
  AppendEscaped(line, entry.name);
  line += ' ';
  line += AttributeNote(entry.attributes);
  line += " renamed to ";
}

// The entry's path as a folder to queue, when it is a folder the walk may enter and can be
// listed at all. A folder that is there but cannot be listed is not entered, and `status`
// says why.
std::optional<std::string> SubfolderToQueue(FileServices& files, const std::string& folder,
                                            const ListedEntry& entry, Status& status) {
  status = Status::Success();
  if (!HasSubfolderWord(entry.attributes)) return std::nullopt;
  std::string path;
  path.reserve(folder.size() + entry.name.size() + 1);
  path.append(folder).append(entry.name).append(1, platform::PathSeparator());
  status = files.ProbeFolder(path);
  if (!status.ok()) return std::nullopt;
  return path;
}

// Gives the entry its planned name while Modify name is on and puts that name into the
// line, with the reason when the rename failed. Returns the name the entry really bears.
const std::string& NameStep(FileServices& files, const std::string& folder,
                            const ListedEntry& entry, const PlannedChange& change,
                            const std::string& newName, std::string& line, EntryOutcome& outcome) {
  if (!change.nameStep) {
    AppendEscaped(line, entry.name);
    return entry.name;
  }
  // An empty target would name the folder itself; the entry keeps its name.
  const Status status = newName.empty() ? Status::Failure(EINVAL, "empty name")
                                        : files.RenameNoReplace(folder, entry.name, newName);
  AppendEscaped(line, newName);
  if (!status.ok()) {
    outcome.renameFailed = true;
    AppendFailure(line, "rename failed", status);
    return entry.name;
  }
  outcome.renamed = newName != entry.name;
  return newName;
}

// Rewrites the flags of the entry bearing `name` when its listed word was accepted.
void AttributeStep(FileServices& files, const std::string& folder, const PlannedChange& change,
                   const std::string& name, std::uint32_t desiredWord, std::string& line,
                   EntryOutcome& outcome) {
  if (!change.attributeStep) return;
  // Flags the store keeps as they are already need no write.
  if (change.flagsInPlace) {
    outcome.attributesChanged = true;
    return;
  }
  const Status status = files.SetAttributes(folder, name, desiredWord);
  if (status.ok()) {
    outcome.attributesChanged = true;
    return;
  }
  outcome.attributesFailed = true;
  AppendFailure(line, "attributes not changed", status);
}

}  // namespace

void PlanEntries(const RunOptions& options, const std::vector<ListedEntry>& entries,
                 std::size_t first, std::size_t count, std::vector<PlannedChange>& planned,
                 std::vector<std::string>& newNames) {
  planned.assign(count, PlannedChange{});
  if (newNames.size() < count) newNames.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ListedEntry& entry = entries[first + i];
    if (IsSelfOrParent(entry.name)) continue;
    PlannedChange& change = planned[i];
    change.nameStep = options.modifyName;
    if (change.nameStep) TransformName(entry.name, options, newNames[i]);
    change.attributeStep = IsAccepted(entry.attributes, options);
  }
}

void PlanStoredFlags(FileServices& files, const OwnJournal* own, const std::string& folder,
                     const std::vector<ListedEntry>& entries, std::size_t first,
                     std::uint32_t desiredWord, std::vector<PlannedChange>& planned) {
  MarkOwnJournal(files, own, folder, entries, first, planned);
  for (std::size_t i = 0; i < planned.size(); ++i) {
    PlannedChange& change = planned[i];
    change.haveStoredFlags = false;
    if (!change.attributeStep || change.flagsInPlace || change.holdsJournal) continue;
    change.haveStoredFlags =
        files.PlanFlags(folder, entries[first + i].name, desiredWord, change.before, change.after)
            .ok();
    // Flags the store would leave byte for byte as they are are no change to take back.
    if (change.haveStoredFlags && change.before == change.after) change.flagsInPlace = true;
  }
}

OwnJournal::OwnJournal(FileServices& files, const std::string& journalPath) {
  AddPath(files, journalPath);
  // A folder on the way may be a link: the folders it leads to are the journal's too, under
  // whatever names a run meets them.
  const std::string resolved = platform::ResolvedPath(journalPath);
  if (!resolved.empty() && resolved != journalPath) AddPath(files, resolved);
}

void OwnJournal::AddPath(FileServices& files, const std::string& path) {
  // Each step of the path: the folder so far and the name in it.
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < path.size() && !platform::IsPathSeparator(path[end])) ++end;
    if (end > start) {
      const std::string name = path.substr(start, end - start);
      if (name != "." && name != "..") {
        if (const auto identity = files.IdentityOf(path.substr(0, start), name)) {
          names_.insert(name);
          identities_.push_back(*identity);
        }
      }
    }
    if (end >= path.size()) return;
    start = end + 1;
  }
}

bool OwnJournal::Holds(FileServices& files, const std::string& folder,
                       const std::string& name) const {
  if (!names_.contains(name)) return false;
  const std::optional<platform::FileIdentity> identity = files.IdentityOf(folder, name);
  return identity &&
         std::find(identities_.begin(), identities_.end(), *identity) != identities_.end();
}

void MarkOwnJournal(FileServices& files, const OwnJournal* own, const std::string& folder,
                    const std::vector<ListedEntry>& entries, std::size_t first,
                    std::vector<PlannedChange>& planned) {
  if (!own) return;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    PlannedChange& change = planned[i];
    if (!change.nameStep && !change.attributeStep) continue;
    change.holdsJournal = own->Holds(files, folder, entries[first + i].name);
  }
}

void JournalPlanned(JournalWriter& journal, const std::string& folder,
                    const std::vector<ListedEntry>& entries, std::size_t first,
                    std::vector<PlannedChange>& planned, const std::vector<std::string>& newNames) {
  for (std::size_t i = 0; i < planned.size(); ++i) {
    PlannedChange& change = planned[i];
    const ListedEntry& entry = entries[first + i];
    const std::string& newName = newNames[i];
    const bool renames = change.nameStep && !newName.empty() && newName != entry.name;
    const bool flags = change.attributeStep && !change.flagsInPlace;
    if ((!renames && !flags) || change.holdsJournal) continue;
    JournalRecord record;
    record.listedName = entry.name;
    if (renames) record.newName = newName;
    record.identity = entry.identity;
    if (flags && change.haveStoredFlags) {
      record.before = &change.before;
      record.after = &change.after;
    }
    change.journalNumber = journal.Add(folder, record);
  }
}

void TreatListedEntry(FileServices& files, const std::string& folder,
                      const std::string& escapedFolder, const ListedEntry& entry,
                      const PlannedChange& change, const std::string& newName,
                      std::uint32_t desiredWord, std::string& line, EntryOutcome& outcome) {
  outcome = EntryOutcome{};
  if (IsSelfOrParent(entry.name)) {
    // Renaming or re-flagging these would act on the folder being walked or its parent.
    StartLine(line, escapedFolder, entry);
    AppendEscaped(line, entry.name);
    return;
  }
  Status probe;
  outcome.subfolder = SubfolderToQueue(files, folder, entry, probe);
  StartLine(line, escapedFolder, entry);
  if (change.holdsJournal) {
    // Renaming it would lose the journal the run is writing, or the way to it.
    AppendEscaped(line, entry.name);
    line += " (left alone: holds this run's journal)";
    if (change.nameStep) outcome.renameFailed = true;
    if (!change.nameStep) outcome.attributesFailed = true;
    return;
  }
  const std::string& bears = NameStep(files, folder, entry, change, newName, line, outcome);
  AttributeStep(files, folder, change, bears, desiredWord, line, outcome);
  // A folder that has gone since it was listed holds nothing to walk; one that is there
  // but unreadable leaves its entries untreated, which the line says.
  if (!probe.ok() && !probe.noFolder()) {
    outcome.folderFailed = true;
    AppendFailure(line, "folder not read", probe);
  }
}

void UnreadFolderLine(const std::string& folder, const Status& status, std::string& line) {
  line.clear();
  AppendEscaped(line, folder);
  AppendFailure(line, "folder not read", status);
}

bool HoldsSharedFile(const std::vector<ListedEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const ListedEntry& entry) { return entry.mayBeShared; });
}

bool ChangesSharedFlags(const std::vector<ListedEntry>& entries, std::size_t first,
                        const std::vector<PlannedChange>& planned) {
  for (std::size_t i = 0; i < planned.size(); ++i) {
    if (planned[i].attributeStep && entries[first + i].mayBeShared) return true;
  }
  return false;
}

}  // namespace quindova::run
