#pragma once
// A big folder's words read on a thread of their own, in the listing's order or from its end
// backwards, while the caller already treats the first entries (or the last): in one folder
// the renames queue up behind the folder's lock, and reading the other entries' words
// meanwhile hides most of their cost.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/FileServices.h"

namespace quindova::platform::linux_fs {

class WordsReadAhead final : public WordsToCome {
 public:
  // Reads one entry's word, and whether the entry may be shared.
  using ReadWord = std::function<std::uint32_t(std::size_t index, bool& shared)>;

  // For a listing of `count` entries; those marked in `known` already have their words in
  // `words` and `shared`, the others are read by Start in `order`.
  WordsReadAhead(std::vector<std::uint32_t> words, std::vector<std::uint8_t> shared,
                 std::vector<std::uint8_t> known, WordOrder order = WordOrder::kFromTheStart);
  ~WordsReadAhead() override;
  WordsReadAhead(const WordsReadAhead&) = delete;
  WordsReadAhead& operator=(const WordsReadAhead&) = delete;

  // Starts reading, with `read` on the new thread alone.
  void Start(ReadWord read);

  void Fill(std::vector<ListedEntry>& entries, std::size_t count) override;

  // Returns once every word is read: the listing's folder may be let go then.
  void Finish();
  // Stops reading at the next entry and returns once the thread is through: for when no
  // caller waits for the words any more. Fill must not be called after.
  void Cancel();

 private:
  void Read(const ReadWord& read);
  void Publish(std::size_t ready);
  void Join();
  // The listing's index of the entry read `position`-th.
  std::size_t IndexAt(std::size_t position) const {
    return fromTheEnd_ ? words_.size() - 1 - position : position;
  }

  std::vector<std::uint32_t> words_;
  std::vector<std::uint8_t> shared_;
  const std::vector<std::uint8_t> known_;
  const bool fromTheEnd_;
  std::atomic<std::size_t> ready_{0};  // the first ready_ words in reading order are read
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> waiting_{false};  // a caller waits in Fill
  std::atomic<bool> failed_{false};   // reading threw `failure_`, set before failed_
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable readyChanged_;
  std::size_t filled_ = 0;  // the caller's: entries given their words so far, in reading order
  std::thread thread_;
};

}  // namespace quindova::platform::linux_fs
