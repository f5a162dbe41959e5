#pragma once
// The journal of a run: written ahead of the changes it records, so that after a crash,
// a power cut or a kill at any moment every change already made is in it, and read back
// to take a run back. docs/journal-format.md describes the format (version 4) and the
// former versions 1 to 3, which are still read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileServices.h"
#include "platform/StateFiles.h"

namespace quindova::run {

inline constexpr int kJournalFormatVersion = 4;

struct JournalHeader {
  std::string programVersion;
  std::string started;  // UTC, as 2026-12-16T08:30:00Z
  bool undo = false;    // the journal of an undo, not of a run
  std::string pattern;  // the run's pattern; for an undo, the journal it takes back
  // The working folder relative folders were taken against (format 3), ending in the
  // platform's separator.
  std::string workingFolder;
};

// One entry's planned change.
struct JournalChange {
  std::string folder;  // ending in the separator; absolute from format 3 on
  std::string listedName;
  std::string newName;  // empty: the name stays
  // Formats 1 and 2: the flags as words.
  std::uint32_t listedWord = 0;              // the attribute word as listed
  std::optional<std::uint32_t> desiredWord;  // none: the flags stay
  // Format 3: which file the entry is, and its stored flags before the change and as the
  // change leaves them; none when the flags stay.
  platform::FileIdentity identity;
  // Format 4: the folder was listed before this time, in nanoseconds since 1970 UTC, so a
  // file born later is not the one the run changed; 0 when not known.
  std::int64_t listedBefore = 0;
  std::optional<platform::StoredFlags> before;
  std::optional<platform::StoredFlags> after;
  bool renameFailed = false;  // set by a failure line
  bool attributesFailed = false;
  bool neverMade = false;  // planned, but the run stopped before it
  // Settled by an earlier undo of this journal: taken back, found as it was before, or left
  // alone for good (its entry gone, or changed since the run). Set by the undo history.
  bool settled = false;
  // A record whose checksum does not match, or whose folder record's does not: never acted
  // on. `line` is its line in the journal, from 1.
  bool damaged = false;
  std::size_t line = 0;

  bool renames() const { return !newName.empty(); }
  bool changesFlags() const { return desiredWord.has_value() || after.has_value(); }
  bool renameMade() const { return renames() && !renameFailed && !neverMade && !damaged; }
  bool flagsMade() const { return changesFlags() && !attributesFailed && !neverMade && !damaged; }
};

// Change numbers [first, end).
struct ChangeRange {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ChangeRange&, const ChangeRange&) = default;
};

struct Journal {
  JournalHeader header;
  int version = kJournalFormatVersion;
  std::vector<JournalChange> changes;
  bool complete = false;         // the run or undo went its whole way
  std::size_t damagedLines = 0;  // lines (format 3 on) whose checksum does not match
  // An undo's (format 4 on): the changes of the journal it takes back that it settled, so
  // that none of them holds the undo history any more.
  std::vector<ChangeRange> settled;
};

// One planned change as the walk hands it to the journal.
struct JournalRecord {
  std::string_view listedName;
  std::string_view newName;  // empty: the name stays
  platform::FileIdentity identity;
  // The stored flags before and after the change; both null when the flags stay.
  const platform::StoredFlags* before = nullptr;
  const platform::StoredFlags* after = nullptr;
};

// Reads a journal's text. Fails when its header is not as written by JournalWriter, or, in
// the formats without checksums, when any whole line is not; a line of format 3 whose
// checksum does not match marks what it held as damaged. A cut-short last line is left
// out.
platform::Status ParseJournal(std::string_view text, Journal& journal);
// Reads the header alone from the journal's first line.
platform::Status ParseJournalHeader(std::string_view text, JournalHeader& header);
// Reads the journal file at `path`.
platform::Status ReadJournal(const std::string& path, Journal& journal);

// Appends a run's planned changes to its journal, one batch at a time.
class JournalWriter {
 public:
  // Creates a journal at `path`, which must not exist yet, and writes the header, made
  // durable by the first Commit. Gives nothing, with the reason in `status`, when any of
  // that fails.
  static std::unique_ptr<JournalWriter> Create(const std::string& path, const JournalHeader& header,
                                               platform::Status& status);
  // The same under a new name in `folder` made of the start time and a number, so that two
  // runs started in the same second have a journal each.
  static std::unique_ptr<JournalWriter> CreateInFolder(const std::string& folder,
                                                       const JournalHeader& header,
                                                       platform::Status& status);

  // Adds one planned change of `folder` (relative ones are taken against the header's
  // working folder) to the batch under way; gives its number.
  std::uint64_t Add(const std::string& folder, const JournalRecord& record);
  // Writes the batch and makes it durable. No change of the batch may be made before this
  // has succeeded. Once an append has failed, nothing more is appended: the journal then
  // ends with whole records and at most one cut line, which readers leave out.
  platform::Status Commit();
  // Notes that change `number` failed. Failures are written, in the order of the changes,
  // by Finish, so that a walk over several threads writes the journal the walk on one
  // thread writes.
  void NoteFailure(std::uint64_t number, bool rename);
  // Notes that change `number` was made (or tried: a failure is noted apart). Every walk
  // notes each journaled change it treats, so that Finish can say exactly which changes
  // were journaled but never made, however the walk stopped.
  void NoteMade(std::uint64_t number);
  // Notes, for an undo, that change `number` of the journal it takes back is settled: taken
  // back, found as it was before the run, or to be left alone for good. Written by Finish,
  // so that a killed undo settles nothing and the next undo goes over its changes again.
  void NoteSettled(std::uint64_t number);
  // Whether the journal records anything an undo history needs: a change, or a settled one.
  bool RecordsAnything() const;
  // Notes that the run or undo went its whole way; written with the next Finish.
  void MarkComplete();
  // Writes what is left and makes it durable.
  platform::Status Finish();

  const std::string& path() const { return path_; }
  std::uint64_t changes() const { return changes_; }

 private:
  JournalWriter(std::string path, std::unique_ptr<platform::AppendOnlyFile> file)
      : path_(std::move(path)), file_(std::move(file)) {}

  void AppendRecord(std::size_t start);

  std::string path_;
  std::unique_ptr<platform::AppendOnlyFile> file_;
  std::string workingFolder_;
  std::string pending_;
  std::uint64_t changes_ = 0;
  bool broken_ = false;  // an append failed
  bool complete_ = false;
  std::vector<bool> made_;     // by change number
  std::vector<bool> settled_;  // by change number of the journal taken back
  std::vector<std::pair<std::uint64_t, bool>> failures_;  // (change, rename)
  // The folder of the last change, written once for its changes; none before the first.
  std::optional<std::string> lastFolder_;
  std::uint64_t folderVolume_ = 0;  // the volume the folder record names
};

// The header for a journal started now by this program.
JournalHeader NewJournalHeader(std::string pattern, bool undo);

// The folder of this user's journals ("runs/" in the program's state folder), empty when
// there is none.
std::string DefaultJournalFolder();

// Removes the oldest journals of `folder` beyond the newest `keepCount` and beyond
// `maxBytes` in all; the newest always stays.
void PruneJournals(const std::string& folder, std::size_t keepCount, std::uint64_t maxBytes);
inline constexpr std::size_t kJournalsKept = 100;
inline constexpr std::uint64_t kJournalBytesKept = std::uint64_t{1} << 30;

// Where a changing run's journal goes: a new file in the user's journal folder (made when
// missing, and pruned), a file of the user's choice, or none.
struct JournalPlace {
  enum class Kind { kUserFolder, kFile, kNone };
  Kind kind = Kind::kUserFolder;
  std::string file;  // for kFile
};

// Where a journal started at `place` would lie: the user's journal folder, the file, or
// nothing for kNone. A dry run leaves the entries on the way to it alone, as the run will.
std::string JournalPathAt(const JournalPlace& place);

// Starts the journal of a run or an undo at `place`: nothing, with an ok status, for kNone;
// otherwise the writer, or nothing with the reason in `status`.
std::unique_ptr<JournalWriter> StartJournal(const JournalPlace& place, const JournalHeader& header,
                                            platform::Status& status);

// Writes what is left of `journal` and makes it durable; a journal in the user's folder
// that records nothing an undo needs is removed, so that it does not stand for a run to
// undo, and one that is kept makes room for itself among the journals kept.
platform::Status EndJournal(const JournalPlace& place, std::unique_ptr<JournalWriter> journal);

// How many of a journal's changes were made: renames and flag changes that were not
// planned in vain, did not fail and are not damaged.
struct JournalCounts {
  std::uint64_t renames = 0;
  std::uint64_t attributeChanges = 0;
  std::uint64_t total() const { return renames + attributeChanges; }
};
JournalCounts CountChanges(const Journal& journal);

// The journal plain undo takes back, as an editor's undo history does: the runs folder's
// journals from the newest, a run or a redo (an undo of an undo) counting as changes made
// and an undo as changes settled in the journal it names. The first run or redo with a
// change made and not settled is the one; none when there is none. A journal met on the
// way that cannot be read stops the search: `unreadable` then names it and says why, since
// taking back an older run past it would leave its changes behind. `counts`, when given,
// gets how many changes are still to settle, and `journal` the journal as read, with the
// changes earlier undos settled marked, so that a big one is not read twice.
std::optional<std::string> NewestRunToUndo(const std::string& folder,
                                           JournalCounts* counts = nullptr,
                                           Journal* journal = nullptr,
                                           platform::Status* unreadable = nullptr);

// Marks the changes of `journal`, read from `path`, that the undos in `folder` settled.
void MarkSettledChanges(const std::string& folder, const std::string& path, Journal& journal);

}  // namespace quindova::run
