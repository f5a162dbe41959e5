#pragma once
// The walk that treats several queued folders at once, each on a worker with file services
// of its own, while one thread journals the planned changes and hands out the lines in the
// order of the walk on one thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "run/RunBatch.h"
#include "run/WalkSteps.h"

namespace quindova::run {

// Walks from `firstFolder`, whose listing the match test made with `files` (its words
// `later`, when they come after the names).
void RunParallelWalk(const RunOptions& options, LogSink& log, platform::FileServices& files,
                     JournalWriter* journal, const OwnJournal* own, const WalkJobs& jobs,
                     RunResult& result, std::string firstFolder, std::string mask,
                     std::vector<platform::ListedEntry> firstListing,
                     std::shared_ptr<platform::WordsToCome> later);

}  // namespace quindova::run
