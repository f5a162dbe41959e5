/*
 * Draws, redraws and wipes one status line through the caller's write function, holding back early
 * and too frequent drawings by the caller's clock.
 */
#include "cli/ProgressLine.h"

namespace quindova::cli {
namespace {

// Carriage return, then erase to the end of the line.
constexpr std::string_view kWipe = "\r\x1b[K";

}  // namespace

// `start_` calls `now_`, so the class must declare `now_` first.
ProgressLine::ProgressLine(Write write, Now now)
    : write_(std::move(write)), now_(std::move(now)), start_(now_()) {}

void ProgressLine::Update(const run::RunResult& soFar) {
  Clock::time_point now = now_();
  if (now - start_ < kQuietStart) return;
  // The first drawing skips this limit, as `lastDrawn_` is not yet set.
  if (drawn_ && now - lastDrawn_ < kRedrawEvery) return;
  write_(std::string(kWipe) + Describe(soFar));
  lastDrawn_ = now;
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (drawn_) write_(kWipe);
  drawn_ = false;
}

std::string ProgressLine::Describe(const run::RunResult& soFar) {
  return "folders done " + std::to_string(soFar.foldersListed) + ", queued " +
         std::to_string(soFar.foldersQueued) + ", entries " + std::to_string(soFar.entriesListed) +
         ", failures " + std::to_string(soFar.failures());
}

}  // namespace quindova::cli
