#pragma once
// A run on a thread of its own, for windows that must keep answering while it goes on: the
// lines are gathered as a window shows them, progress is handed out at a bounded rate, and
// a stop takes effect between two entries only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/FileServices.h"
#include "run/RunBatch.h"
#include "run/RunOptions.h"

namespace quindova::run {

// A run's lines as windows show them: bytes that are not valid UTF-8 come written as \xHH, so
// every line is valid UTF-8. The lines of one folder mostly begin with the same long path,
// so a line that shares much of its start with the latest line kept whole (its anchor) keeps
// only the rest; a million lines then cost about their names, not their paths.
class ShownLog {
 public:
  ShownLog() = default;
  // A log moved from is empty and can be filled again.
  ShownLog(ShownLog&& other) noexcept { *this = std::move(other); }
  ShownLog& operator=(ShownLog&& other) noexcept;

  void Append(std::string_view line);

  std::size_t LineCount() const { return lines_.size(); }
  // Line `i`, without a line end.
  std::string Line(std::size_t i) const;

 private:
  struct StoredLine {
    const char* tail;  // the bytes after the part shared with the anchor
    std::uint32_t tailLength;
    std::uint32_t sharedLength;  // 0 for a line kept whole
    std::size_t anchor;          // the line kept whole whose start this one shares
  };

  const char* Store(std::string_view bytes);

  std::deque<StoredLine> lines_;
  // Bytes are kept in blocks that never move, so growth never copies what is kept.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockFree_ = 0;
  char* blockEnd_ = nullptr;
  std::size_t anchor_ = 0;
  std::string shown_;     // the line being appended, as shown
  std::string previous_;  // the line before it, as shown
};

class BackgroundRun {
 public:
  // Told on the run's own thread how the run goes; a window hands these on to its thread.
  class Listener {
   public:
    virtual ~Listener() = default;
    // The entries treated so far; at most once per progress interval.
    virtual void RunProgressed(std::uint64_t entries) = 0;
    // The run is over (walked, stopped or failed); the last call of a run.
    virtual void RunFinished() = 0;
  };

  // A `journal`, when given, records every change ahead of it, as RunBatch says; `jobs`
  // says how many folders are treated at once.
  BackgroundRun(RunOptions options, platform::FileServices& files, Listener& listener,
                JournalWriter* journal = nullptr,
                std::chrono::milliseconds progressInterval = std::chrono::milliseconds(100),
                WalkJobs jobs = {});
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;
  // Stops a run still going on after its entry in hand, and waits for it.
  ~BackgroundRun();

  void Start();
  // From any thread: the run ends after the entry in hand, its line written.
  void RequestStop() { stopRequested_.store(true, std::memory_order_relaxed); }

  // Waits for the run's end; what the run threw is thrown here. The results below may be
  // read once it has returned.
  void Wait();
  bool matched() const { return matched_; }
  const RunResult& result() const { return result_; }
  ShownLog TakeLog() { return std::move(log_); }

 private:
  class Sink;
  void Walk();

  const RunOptions options_;
  platform::FileServices& files_;
  Listener& listener_;
  JournalWriter* const journal_;
  const std::chrono::milliseconds progressInterval_;
  const WalkJobs jobs_;
  std::atomic<bool> stopRequested_{false};
  std::thread thread_;
  bool matched_ = false;
  RunResult result_;
  ShownLog log_;
  std::exception_ptr failure_;
};

}  // namespace quindova::run
