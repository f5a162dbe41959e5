#pragma once
// A run on a thread of its own, for windows that must keep answering while it goes on: the
// lines are gathered as a window shows them, progress is handed out at a bounded rate, and
// a stop takes effect between two entries only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/FileServices.h"
#include "run/RunBatch.h"
#include "run/RunOptions.h"

namespace quindova::run {

// A run's lines as one text, each line ended by '\n', with the offset where each starts.
// Bytes that are not valid UTF-8 come written as \xHH, so the text is valid UTF-8.
struct ShownLog {
  std::string text;
  std::vector<std::size_t> lineStarts;

  std::size_t LineCount() const { return lineStarts.size(); }
  // Line `i` without its line end.
  std::string_view Line(std::size_t i) const {
    const std::size_t end = i + 1 < lineStarts.size() ? lineStarts[i + 1] : text.size();
    return std::string_view(text).substr(lineStarts[i], end - 1 - lineStarts[i]);
  }
  void Append(std::string_view line);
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

  BackgroundRun(RunOptions options, platform::FileServices& files, Listener& listener,
                std::chrono::milliseconds progressInterval = std::chrono::milliseconds(100));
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
  const std::chrono::milliseconds progressInterval_;
  std::atomic<bool> stopRequested_{false};
  std::thread thread_;
  bool matched_ = false;
  RunResult result_;
  ShownLog log_;
  std::exception_ptr failure_;
};

}  // namespace quindova::run
