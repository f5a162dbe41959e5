#pragma once
// Stopping quindova-batch safely: while an object of this class lives, SIGINT, SIGTERM and
// SIGHUP only note the signal, so that the run can finish the entry in hand, write its line
// and end as it would otherwise; and a closed pipe on the log makes the write fail instead
// of killing the process.

namespace quindova::cli {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal that came, or 0.
  static int Caught();
};

}  // namespace quindova::cli
