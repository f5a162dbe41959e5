#pragma once
// One run: the match test, the breadth-first walk of the pattern's folder and the subfolders
// the mask admits, the name and attribute steps for every listed entry, one log line each.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileServices.h"
#include "run/Journal.h"
#include "run/RunOptions.h"

namespace quindova::run {

// What a run did, counted as it goes.
struct RunResult {
  bool matched = false;                 // the pattern matched at least one entry
  std::uint64_t foldersListed = 0;      // folders whose listing has been treated
  std::uint64_t foldersQueued = 0;      // folders waiting in the queue
  std::uint64_t entriesListed = 0;      // entries that went through the entry sequence
  std::uint64_t renamed = 0;            // entries that now bear a different name
  std::uint64_t attributesChanged = 0;  // entries whose flags were rewritten
  std::uint64_t renameFailures = 0;
  std::uint64_t attributeFailures = 0;
  std::uint64_t folderFailures = 0;  // folders there but not read, each reported in a line
  // Lines that report a failure (an entry with a step that failed, or a queued folder not
  // read), the first of them as written, and its place among the run's lines, from 0.
  std::uint64_t failedLines = 0;
  std::string firstFailedLine;
  std::optional<std::uint64_t> firstFailedLineNumber;
  // Subfolders queued to be walked that this run renamed: their old names lead nowhere when
  // their turn comes, so their entries were not walked.
  std::uint64_t renamedFoldersNotWalked = 0;
  bool stopped = false;            // the sink asked the run to stop before the walk was over
  std::string journalFailure;      // why the journal could no longer be written, which stopped
                                   // the run before the changes it could not record
  platform::Status patternFolder;  // why the pattern's folder could not be listed, if so

  std::uint64_t failures() const { return renameFailures + attributeFailures + folderFailures; }

  // Counts `line`, the `number`-th line of the run (from 0), as one that reports a failure.
  void NoteFailedLine(std::uint64_t number, std::string_view line) {
    if (failedLines++ == 0) {
      firstFailedLine = line;
      firstFailedLineNumber = number;
    }
  }
};

// Where a run's lines go. The run only appends.
class LogSink {
 public:
  virtual ~LogSink() = default;

  // One log line, without a line end: old path, " ", attributeNote, " renamed to ", the
  // entry's current name, then " (rename failed: REASON)" and " (attributes not changed:
  // REASON)" when those steps failed, and " (folder not read: REASON)" for a folder that
  // is there but cannot be listed. A queued folder that cannot be read when its turn comes
  // gets a line of its own: its path, then " (folder not read: REASON)". Control characters
  // come escaped as \xNN.
  virtual void AppendLine(std::string_view line) = 0;

  // Called after each folder and every few thousand entries, for front ends that show
  // progress. The default ignores it.
  virtual void OnProgress(const RunResult& /*soFar*/) {}

  // Called where the run makes its journal durable, before the changes of each batch (a few
  // thousand entries of one folder, or a few small folders together), with or without a
  // journal: sends on the lines appended so far. False when they could not be sent, which
  // ends the run there, before the batch is journaled or changed; so at most the one batch
  // whose lines were under way when the log broke is changed unlogged, and the journal holds
  // it. The default keeps nothing back.
  virtual bool DeliverLines() { return true; }

  // Asked after each entry's line has been appended: true ends the run there, so a run is
  // only ever stopped between two entries, never between an entry's changes and its line.
  // May be called from the thread the run is on; the default never stops.
  virtual bool StopRequested() { return false; }

  // Asked before each entry's changes, by every thread that makes changes: the run's own, and
  // each further worker of the walk or the undo, several at once. False stops that thread
  // before the entry, and the run with it; what was changed before still gets its line and is
  // recorded in the journal as made. A front end that asks the user whether to stop holds the
  // run by keeping each such thread waiting here until the answer, so that nothing changes
  // while the question is open, and every change in hand is whole. The default never holds
  // and never stops.
  virtual bool MayChangeNext() { return true; }
};

// Why a run whose pattern matched nothing did nothing, in the words every front end gives:
// "no entry matches PATTERN", "no such folder: FOLDER" or "cannot read the folder: FOLDER
// (REASON)". `listed` is what the run's listing of the pattern's folder met (its result's
// patternFolder).
std::string WhyNothingMatched(const platform::Status& listed, std::string_view pattern);

// Whether a run with `options` can change anything: rename, or rewrite flags.
bool CanChange(const RunOptions& options);

// Performs a whole run on `files` and returns whether the pattern matched anything; the
// counts go to `result` when given. With a `journal`, each folder's planned changes (a few
// thousand entries at a time) are written to it and made durable before the first of them
// is made.
bool RunBatch(const RunOptions& options, LogSink& log, platform::FileServices& files,
              RunResult* result = nullptr, JournalWriter* journal = nullptr);

// How many folders a run may treat at once. With more than one worker, each further worker
// gets file services of its own from `newFileServices` (the run's own serve the first), and
// everything a caller sees stays as the walk on one thread gives it: the lines in the same
// order, the counts, the journal's records, the progress. The run takes fewer workers where
// the file services cannot serve that many at once (MostInstancesAtOnce).
struct WalkJobs {
  unsigned workers = 1;
  std::function<std::unique_ptr<platform::FileServices>()> newFileServices;
};

// Two workers, or as many as the machine has cores, at most 8.
unsigned DefaultWalkWorkers();

// The same, with up to `jobs.workers` folders treated at once.
bool RunBatch(const RunOptions& options, LogSink& log, platform::FileServices& files,
              RunResult* result, JournalWriter* journal, const WalkJobs& jobs);

// A dry run of `options` on `files`: the lines, the counts and the outcome the run would
// give, every change foreseen as the run would meet it and none made. It treats one folder
// after another, following the names the run would give across the whole walk. The entries
// on the way to `journalPath`, where the run would keep its journal (JournalPathAt), are
// left alone as the run leaves them.
bool PreviewBatch(const RunOptions& options, LogSink& log, platform::FileServices& files,
                  RunResult* result = nullptr, const std::string& journalPath = {});

// The same on the platform's real file services.
bool RunBatch(const RunOptions& options, LogSink& log, RunResult* result = nullptr,
              JournalWriter* journal = nullptr);

}  // namespace quindova::run
