#pragma once
// The steps a walk takes for one folder and one entry, shared by the walk on one thread and
// the walk that treats several folders at once, so that both give the same lines and make
// the same changes.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "run/RunOptions.h"

namespace quindova::run {

// Entries planned and journaled together: one durable write per batch, and a bounded plan
// even for a huge folder.
inline constexpr std::size_t kBatchEntries = 4096;
// Small folders planned and journaled together at most, so that few folders are held open
// at once. A bigger group needs fewer durable writes, but each entry is then changed long
// after it was listed, which was measured to cost more than the writes save. An undo takes
// back at most as many folders' changes in one batch.
inline constexpr std::size_t kGroupFolders = 64;
inline constexpr std::uint64_t kProgressEvery = 4096;

// The folder being listed and its parent: never renamed, never re-flagged, never queued.
inline bool IsSelfOrParent(const std::string& name) { return name == "." || name == ".."; }

// One entry's change as planned before any change of its batch is made.
struct PlannedChange {
  static constexpr std::uint64_t kNotJournaled = ~std::uint64_t{0};

  bool nameStep = false;       // Modify name is on and the entry is no "." or ".."
  bool attributeStep = false;  // the entry's listed word is accepted
  bool holdsJournal = false;   // the run's journal or a folder on the path to it
  // The store would leave the entry's stored flags as they are: nothing is written.
  bool flagsInPlace = false;
  std::uint64_t journalNumber = kNotJournaled;
  // For the journal: the entry's stored flags now and as the attribute step leaves them,
  // when they change and the platform can tell.
  bool haveStoredFlags = false;
  platform::StoredFlags before;
  platform::StoredFlags after;
};

// Computes the new names of entries [first, first + count) of `entries` and whether their
// flags change; touches no file. `newNames` keeps its buffers from batch to batch.
void PlanEntries(const RunOptions& options, const std::vector<platform::ListedEntry>& entries,
                 std::size_t first, std::size_t count, std::vector<PlannedChange>& planned,
                 std::vector<std::string>& newNames);

// The journal a run writes and the folders on the path to it, which the run never renames
// or re-flags: found by their identity, so that any path to them is caught, through a
// symbolic link on the way as well.
class OwnJournal {
 public:
  OwnJournal(platform::FileServices& files, const std::string& journalPath);
  bool Holds(platform::FileServices& files, const std::string& folder,
             const std::string& name) const;

 private:
  void AddPath(platform::FileServices& files, const std::string& path);

  std::set<std::string, std::less<>> names_;
  std::vector<platform::FileIdentity> identities_;
};

// Marks the planned entries (`planned` for the entries from `first`) that `own` holds.
void MarkOwnJournal(platform::FileServices& files, const OwnJournal* own, const std::string& folder,
                    const std::vector<platform::ListedEntry>& entries, std::size_t first,
                    std::vector<PlannedChange>& planned);

// Reads, for the journal, the stored flags of the entries [first, first + planned.size()) of
// `entries` whose flags are to change, and what the attribute step will leave.
// Marks first the entries `own` holds, which are left alone.
void PlanStoredFlags(platform::FileServices& files, const OwnJournal* own,
                     const std::string& folder, const std::vector<platform::ListedEntry>& entries,
                     std::size_t first, std::uint32_t desiredWord,
                     std::vector<PlannedChange>& planned);

// Adds the planned changes of a batch (`planned` for the entries from `first`) to `journal`.
class JournalWriter;
void JournalPlanned(JournalWriter& journal, const std::string& folder,
                    const std::vector<platform::ListedEntry>& entries, std::size_t first,
                    std::vector<PlannedChange>& planned, const std::vector<std::string>& newNames);

// What treating one entry did.
struct EntryOutcome {
  bool renamed = false;  // bears a different name now
  bool attributesChanged = false;
  bool renameFailed = false;
  bool attributesFailed = false;
  bool folderFailed = false;             // a subfolder to walk that is there but cannot be listed
  std::optional<std::string> subfolder;  // the folder to queue, under its listed name
};

// Treats one listed entry of `folder` as planned: the subfolder rule, the name step, the
// attribute step, and its log line in `line` (`escapedFolder` is `folder` as lines show it).
void TreatListedEntry(platform::FileServices& files, const std::string& folder,
                      const std::string& escapedFolder, const platform::ListedEntry& entry,
                      const PlannedChange& change, const std::string& newName,
                      std::uint32_t desiredWord, std::string& line, EntryOutcome& outcome);

// The line of a queued folder that is there but could not be listed, for `status`.
void UnreadFolderLine(const std::string& folder, const platform::Status& status, std::string& line);

// Whether a listing holds a file that may have further names in other folders, whose word
// the treatment of another folder can change.
bool HoldsSharedFile(const std::vector<platform::ListedEntry>& entries);

// Whether the planned changes of entries from `first` give flags to a file that may have
// further names.
bool ChangesSharedFlags(const std::vector<platform::ListedEntry>& entries, std::size_t first,
                        const std::vector<PlannedChange>& planned);

}  // namespace quindova::run
