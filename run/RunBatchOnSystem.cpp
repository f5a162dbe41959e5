#include "run/RunBatch.h"

namespace quindova::run {

// Kept apart from the walk so that programs which bring their own file services do not
// pull in the platform's.
bool RunBatch(const RunOptions& options, LogSink& log, RunResult* result, JournalWriter* journal) {
  return RunBatch(options, log, platform::SystemFileServices(), result, journal);
}

}  // namespace quindova::run
