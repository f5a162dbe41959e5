/*
 * Each piece of work gets a std::thread of its own, whose last step posts a task that joins that
 * thread and then calls `finished`, with the run held in `worker_` and work aside in a map by id.
 */
#include "form/ThreadRunner.h"

#include <utility>

namespace quindova::form {

ThreadRunner::~ThreadRunner() { Join(); }

void ThreadRunner::Start(std::function<void()> work, std::function<void()> finished) {
  // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
  // waited for first.
  JoinRun();
  worker_ = std::thread([this, work = std::move(work), finished = std::move(finished)]() mutable {
    work();
    Post([this, finished = std::move(finished)] {
      JoinRun();
      finished();
    });
  });
}

// Only the run's own worker: work aside (a preview being cancelled) goes on to its end apart.
void ThreadRunner::JoinRun() {
  if (worker_.joinable()) worker_.join();
}

void ThreadRunner::StartAside(std::function<void()> work, std::function<void()> finished) {
  const std::uint64_t id = nextAside_++;
  aside_[id] =
      std::thread([this, id, work = std::move(work), finished = std::move(finished)]() mutable {
        work();
        Post([this, id, finished = std::move(finished)] {
          JoinAside(id);
          finished();
        });
      });
}

void ThreadRunner::JoinAside(std::uint64_t id) {
  const auto found = aside_.find(id);
  if (found == aside_.end()) return;
  if (found->second.joinable()) found->second.join();
  aside_.erase(found);
}

void ThreadRunner::Join() {
  JoinRun();
  // Entries stay in the map after the join; a posted task that runs later finds its thread no
  // longer joinable and just erases it.
  for (auto& [id, thread] : aside_) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace quindova::form
