#include "form/ThreadRunner.h"

#include <utility>

namespace quindova::form {

ThreadRunner::~ThreadRunner() { Join(); }

void ThreadRunner::Start(std::function<void()> work, std::function<void()> finished) {
  Join();
  worker_ = std::thread([this, work = std::move(work), finished = std::move(finished)]() mutable {
    work();
    Post([this, finished = std::move(finished)] {
      Join();
      finished();
    });
  });
}

void ThreadRunner::Join() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace quindova::form
