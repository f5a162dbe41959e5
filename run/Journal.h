#pragma once
// The journal of a run: written ahead of the changes it records, so that after a crash,
// a power cut or a kill at any moment every change already made is in it, and read back
// to take a run back.
//
// Format (version 2): text, one record per line, ended by "\n"; fields separated by a tab.
// Every text field is escaped: a control byte (below 0x20, 0x7F) and the backslash are
// written as \xNN, so that any byte of a name survives and no field holds a tab or a line
// end. The first line is the header:
//   QUINDOVA-JOURNAL 2 <program version> <start time, UTC> <kind: run|undo> <pattern>
// (for an undo, the pattern field holds the path of the journal it takes back). Then:
//   D <folder>
// the folder of the changes that follow it, written when it differs from the last one's;
//   C <listed name> <new name> <listed word> <desired word>
// one planned change of one entry, written before it is made: the new name empty when the
// entry keeps its name, the desired word empty when its flags stay; words in decimal.
//   F <change number> <rename|attributes>
// a planned change that failed when it was made (changes counted from 0 in file order).
//   E
// the last line of a run or undo that went its whole way, not stopped.
// Version 1, still read, had no D lines and the folder as the first field of every C line.
// A last line without its "\n" was cut short by a crash and is not part of the journal.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileServices.h"
#include "platform/StateFiles.h"

namespace quindova::run {

inline constexpr int kJournalFormatVersion = 2;

struct JournalHeader {
  std::string programVersion;
  std::string started;  // UTC, as 2026-12-16T08:30:00Z
  bool undo = false;    // the journal of an undo, not of a run
  std::string pattern;  // the run's pattern; for an undo, the journal it takes back
};

// One entry's planned change.
struct JournalChange {
  std::string folder;  // ending in "/", as the run walked it
  std::string listedName;
  std::string newName;                       // empty: the name stays
  std::uint32_t listedWord = 0;              // the attribute word as listed
  std::optional<std::uint32_t> desiredWord;  // none: the flags stay
  bool renameFailed = false;                 // set by a failure line
  bool attributesFailed = false;

  bool renames() const { return !newName.empty(); }
};

struct Journal {
  JournalHeader header;
  std::vector<JournalChange> changes;
  bool complete = false;  // the run or undo went its whole way
};

// Reads a journal's text. Fails when its header or a whole line is not as written by
// JournalWriter; a cut-short last line is left out.
platform::Status ParseJournal(std::string_view text, Journal& journal);
// Reads the header alone from the journal's first line.
platform::Status ParseJournalHeader(std::string_view text, JournalHeader& header);
// Reads the journal file at `path`.
platform::Status ReadJournal(const std::string& path, Journal& journal);

// Appends a run's planned changes to its journal, one batch at a time.
class JournalWriter {
 public:
  // Creates a journal at `path`, which must not exist yet, writes the header and makes it
  // durable. Gives nothing, with the reason in `status`, when any of that fails.
  static std::unique_ptr<JournalWriter> Create(const std::string& path, const JournalHeader& header,
                                               platform::Status& status);
  // The same under a new name in `folder` made of the start time and a number, so that two
  // runs started in the same second have a journal each.
  static std::unique_ptr<JournalWriter> CreateInFolder(const std::string& folder,
                                                       const JournalHeader& header,
                                                       platform::Status& status);

  // Adds one planned change to the batch under way; gives its number.
  std::uint64_t Add(const std::string& folder, std::string_view listedName,
                    std::string_view newName, std::uint32_t listedWord,
                    std::optional<std::uint32_t> desiredWord);
  // Writes the batch and makes it durable. No change of the batch may be made before this
  // has succeeded.
  platform::Status Commit();
  // Notes that change `number` failed; it is written with the next Commit or Finish.
  void NoteFailure(std::uint64_t number, bool rename);
  // Notes that the run or undo went its whole way; written with the next Finish.
  void MarkComplete();
  // Writes what is left and makes it durable.
  platform::Status Finish();

  const std::string& path() const { return path_; }
  std::uint64_t changes() const { return changes_; }

 private:
  JournalWriter(std::string path, std::unique_ptr<platform::AppendOnlyFile> file)
      : path_(std::move(path)), file_(std::move(file)) {}

  std::string path_;
  std::unique_ptr<platform::AppendOnlyFile> file_;
  std::string pending_;
  std::uint64_t changes_ = 0;
  // The folder of the last change, written once for its changes; none before the first.
  std::optional<std::string> lastFolder_;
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

// Starts the journal of a run or an undo at `place`: nothing, with an ok status, for kNone;
// otherwise the writer, or nothing with the reason in `status`.
std::unique_ptr<JournalWriter> StartJournal(const JournalPlace& place, const JournalHeader& header,
                                            platform::Status& status);

// Writes what is left of `journal` and makes it durable; a journal in the user's folder
// that records no change is removed, so that it does not stand for a run to undo.
platform::Status EndJournal(const JournalPlace& place, std::unique_ptr<JournalWriter> journal);

// The newest journal of `folder` that records a run (not an undo) and that no newer undo in
// the folder took back to its end; none when there is none.
std::optional<std::string> NewestRunToUndo(const std::string& folder);

}  // namespace quindova::run
