#pragma once
// Stopping quindova-batch safely: while an object of this class lives, a stop request only
// is noted, so that the run can finish the entry in hand, write its line and end as it would
// otherwise. On Linux the requests are SIGINT, SIGTERM and SIGHUP, and a closed pipe on the
// log makes the write fail instead of killing the process. On Windows they are Ctrl+C,
// Ctrl+Break and the closing of the console, noted as the signal numbers 2 (SIGINT),
// 21 (SIGBREAK) and 1 (as SIGHUP on Linux); a closed pipe already fails the write there.

namespace quindova::cli {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal number of the first stop request that came, or 0.
  static int Caught();
};

}  // namespace quindova::cli
