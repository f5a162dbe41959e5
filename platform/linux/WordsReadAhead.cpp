#include "platform/linux/WordsReadAhead.h"

#include <algorithm>
#include <utility>

namespace quindova::platform::linux_fs {
namespace {

// Words read between two looks at whether a caller waits: often enough that a caller never
// waits long, rarely enough that the reading thread hardly ever takes the lock.
constexpr std::size_t kPublishEvery = 64;

}  // namespace

WordsReadAhead::WordsReadAhead(std::vector<std::uint32_t> words, std::vector<std::uint8_t> shared,
                               std::vector<std::uint8_t> known, WordOrder order)
    : words_(std::move(words)),
      shared_(std::move(shared)),
      known_(std::move(known)),
      fromTheEnd_(order == WordOrder::kFromTheEnd) {}

WordsReadAhead::~WordsReadAhead() { Cancel(); }

void WordsReadAhead::Start(ReadWord read) {
  thread_ = std::thread([this, read = std::move(read)] { Read(read); });
}

void WordsReadAhead::Read(const ReadWord& read) {
  const std::size_t count = words_.size();
  std::size_t i = 0;
  try {
    for (; i < count && !cancelled_.load(std::memory_order_relaxed); ++i) {
      const std::size_t index = IndexAt(i);
      if (!known_[index]) {
        bool shared = false;
        words_[index] = read(index, shared);
        shared_[index] = shared;
      }
      if ((i + 1) % kPublishEvery == 0) Publish(i + 1);
    }
  } catch (...) {
    failure_ = std::current_exception();
    failed_.store(true);
    i = count;  // a waiter then learns of it
  }
  Publish(i);
}

// The waiter announces itself before it looks at ready_, and this looks at the waiter after
// moving ready_ on, both in one total order: one of the two always sees the other.
void WordsReadAhead::Publish(std::size_t ready) {
  ready_.store(ready);
  if (!waiting_.load()) return;
  const std::lock_guard lock(mutex_);
  readyChanged_.notify_all();
}

void WordsReadAhead::Fill(std::vector<ListedEntry>& entries, std::size_t count) {
  if (entries.size() != words_.size()) return;  // not the listing these words belong to
  count = std::min(count, words_.size());
  if (filled_ >= count) return;
  if (ready_.load() < count) {
    std::unique_lock lock(mutex_);
    waiting_.store(true);
    readyChanged_.wait(lock, [&] { return ready_.load() >= count; });
    waiting_.store(false);
  }
  if (failed_.load()) std::rethrow_exception(failure_);
  for (std::size_t i = filled_; i < count; ++i) {
    const std::size_t index = IndexAt(i);
    entries[index].attributes = words_[index];
    entries[index].mayBeShared = shared_[index] != 0;
  }
  filled_ = count;
}

void WordsReadAhead::Finish() { Join(); }

void WordsReadAhead::Cancel() {
  cancelled_.store(true);
  Join();
}

void WordsReadAhead::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace quindova::platform::linux_fs
