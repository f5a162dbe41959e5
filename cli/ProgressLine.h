#pragma once
// A single progress line on a terminal, for runs long enough to need one: it appears only
// after the run has lasted a while, is redrawn a few times a second at most, and is wiped
// when the run ends.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "run/RunBatch.h"

namespace quindova::cli {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  using Write = std::function<void(std::string_view)>;
  using Now = std::function<Clock::time_point()>;

  static constexpr Clock::duration kQuietStart = std::chrono::milliseconds(500);
  static constexpr Clock::duration kRedrawEvery = std::chrono::milliseconds(250);

  // `write` puts text on the terminal; `now` tells the time (the steady clock by default).
  // The run is taken to start at construction.
  explicit ProgressLine(Write write, Now now = Clock::now);

  // Redraws the line from `soFar` when the run has lasted kQuietStart and the last drawing
  // is kRedrawEvery old.
  void Update(const run::RunResult& soFar);

  // Wipes the line, if one was drawn.
  void Finish();

  // The text of the line for `soFar`.
  static std::string Describe(const run::RunResult& soFar);

 private:
  Write write_;
  Now now_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
  bool drawn_ = false;
};

}  // namespace quindova::cli
