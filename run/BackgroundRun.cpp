#include "run/BackgroundRun.h"

#include <algorithm>
#include <utility>

#include "run/LogLine.h"

namespace quindova::run {

namespace {

constexpr std::size_t kBlockSize = 1 << 20;
// A shorter shared start is not worth a reference.
constexpr std::size_t kLeastShared = 16;

std::size_t SharedStart(std::string_view a, std::string_view b) {
  const std::size_t most = std::min(a.size(), b.size());
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + most, b.begin()).first -
                                  a.begin());
}

}  // namespace

ShownLog& ShownLog::operator=(ShownLog&& other) noexcept {
  if (this == &other) return *this;
  lines_ = std::exchange(other.lines_, {});
  blocks_ = std::exchange(other.blocks_, {});
  blockFree_ = std::exchange(other.blockFree_, 0);
  blockEnd_ = std::exchange(other.blockEnd_, nullptr);
  anchor_ = std::exchange(other.anchor_, 0);
  previous_ = std::exchange(other.previous_, {});
  return *this;
}

void ShownLog::Append(std::string_view line) {
  shown_.clear();
  AppendShownUtf8(shown_, line);
  const std::size_t index = lines_.size();
  std::size_t shared = 0;
  if (index > 0) {
    const StoredLine& anchor = lines_[anchor_];
    shared = SharedStart(shown_, std::string_view(anchor.tail, anchor.tailLength));
    // The first line of a new folder shares little with the anchor and is kept as it comes;
    // the second then shares much more with the first than with the anchor, and becomes the
    // anchor of the rest of its folder.
    const std::size_t withPrevious = SharedStart(shown_, previous_);
    if (withPrevious > shared + kLeastShared || shared < kLeastShared) shared = 0;
  }
  const std::string_view tail = std::string_view(shown_).substr(shared);
  lines_.push_back({Store(tail), static_cast<std::uint32_t>(tail.size()),
                    static_cast<std::uint32_t>(shared), shared ? anchor_ : index});
  if (shared == 0) anchor_ = index;
  std::swap(shown_, previous_);
}

std::string ShownLog::Line(std::size_t i) const {
  const StoredLine& line = lines_[i];
  std::string text;
  text.reserve(line.sharedLength + line.tailLength);
  text.append(lines_[line.anchor].tail, line.sharedLength);
  text.append(line.tail, line.tailLength);
  return text;
}

const char* ShownLog::Store(std::string_view bytes) {
  if (bytes.size() > blockFree_) {
    const std::size_t size = std::max(kBlockSize, bytes.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    blockEnd_ = blocks_.back().get() + size;
    blockFree_ = size;
  }
  char* at = blockEnd_ - blockFree_;
  std::copy(bytes.begin(), bytes.end(), at);
  blockFree_ -= bytes.size();
  return at;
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
                             JournalWriter* journal, std::chrono::milliseconds progressInterval,
                             WalkJobs jobs)
    : options_(std::move(options)),
      files_(files),
      listener_(listener),
      journal_(journal),
      progressInterval_(progressInterval),
      jobs_(std::move(jobs)) {}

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
    matched_ = RunBatch(options_, sink, files_, &result_, journal_, jobs_);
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
