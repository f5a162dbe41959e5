#pragma once
// Taking a run back from its journal, last change first.

#include <cstdint>
#include <optional>

#include "platform/FileServices.h"
#include "run/Journal.h"
#include "run/RunBatch.h"

namespace quindova::run {

// What an undo did.
struct UndoResult {
  std::uint64_t changesSeen = 0;  // journaled changes gone through (those that took place)
  std::uint64_t renamesRestored = 0;
  std::uint64_t attributesRestored = 0;
  std::uint64_t failures = 0;  // changes left alone: the entry changed since, or a step failed
  bool stopped = false;        // the sink asked the undo to stop
  // The first line that reports a change left alone, as written, and its place among the
  // undo's lines, from 0.
  std::string firstFailedLine;
  std::optional<std::uint64_t> firstFailedLineNumber;
  std::string journalFailure;  // why the undo's own journal could no longer be written
};

// Takes back the changes of `journal` that were made, last first, one line each to `log`:
//   NEW-PATH (FLAGS file) restored to OLD-NAME
// (FLAGS as the entry stands before the undo) with the run's failure notes. A rename is
// taken back when the entry bearing the new name is the file the run renamed (by identity,
// where the journal has one) and none bears the old one, never replacing; flags go back to
// the stored flags before the run when each part of them is as the run found or left it
// (formats 1 and 2: to the listed word's when the entry still shows the desired ones).
// Anything else, and a damaged record, is left alone and reported in the line; an entry
// that is as it was before the run gets no line. With `ownJournal`, the undo's own changes
// are journaled ahead like a run's, so the undo can be undone. With more than one of
// `jobs.workers`, small folders are taken back on several threads at once and a big folder's
// words are read on another thread while its last changes are taken back; the lines, the
// journal and the counts stay those of one worker.
UndoResult UndoRun(const Journal& journal, LogSink& log, platform::FileServices& files,
                   JournalWriter* ownJournal = nullptr, const WalkJobs& jobs = {});

}  // namespace quindova::run
