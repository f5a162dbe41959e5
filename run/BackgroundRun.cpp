#include "run/BackgroundRun.h"

#include <utility>

#include "run/LogLine.h"

namespace quindova::run {

void ShownLog::Append(std::string_view line) {
  lineStarts.push_back(text.size());
  AppendShownUtf8(text, line);
  text.push_back('\n');
}

// Keeps the lines, passes progress on no more often than the interval, and asks the stop
// flag after every entry.
class BackgroundRun::Sink final : public LogSink {
 public:
  Sink(BackgroundRun& run) : run_(run), lastReport_(Clock::now() - run.progressInterval_) {}

  void AppendLine(std::string_view line) override { run_.log_.Append(line); }

  void OnProgress(const RunResult& soFar) override {
    const Clock::time_point now = Clock::now();
    if (now - lastReport_ < run_.progressInterval_) return;
    lastReport_ = now;
    run_.listener_.RunProgressed(soFar.entriesListed);
  }

  bool StopRequested() override { return run_.stopRequested_.load(std::memory_order_relaxed); }

 private:
  using Clock = std::chrono::steady_clock;
  BackgroundRun& run_;
  Clock::time_point lastReport_;
};

BackgroundRun::BackgroundRun(RunOptions options, platform::FileServices& files, Listener& listener,
                             std::chrono::milliseconds progressInterval)
    : options_(std::move(options)),
      files_(files),
      listener_(listener),
      progressInterval_(progressInterval) {}

BackgroundRun::~BackgroundRun() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

void BackgroundRun::Start() {
  thread_ = std::thread([this] { Walk(); });
}

void BackgroundRun::Walk() {
  try {
    Sink sink(*this);
    matched_ = RunBatch(options_, sink, files_, &result_);
  } catch (...) {
    // Handed to the waiting thread, which would have met it had it run the walk itself.
    failure_ = std::current_exception();
  }
  listener_.RunFinished();
}

void BackgroundRun::Wait() {
  if (thread_.joinable()) thread_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace quindova::run
