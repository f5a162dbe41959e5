#include "ui/win32/ThreadRunner.h"

#include <memory>
#include <utility>

namespace quindova::win32ui {

ThreadRunner::~ThreadRunner() {
  if (worker_.joinable()) worker_.join();
}

void ThreadRunner::Start(std::function<void()> work, std::function<void()> finished) {
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this, work = std::move(work), finished = std::move(finished)]() mutable {
    work();
    // Posted last, so it arrives after every task the work posted; the worker has nothing
    // left to do by then and is joined at once.
    Post([this, finished = std::move(finished)] {
      worker_.join();
      finished();
    });
  });
}

void ThreadRunner::Post(std::function<void()> task) {
  auto carried = std::make_unique<std::function<void()>>(std::move(task));
  if (::PostMessageW(window_, kTaskMessage, 0, reinterpret_cast<LPARAM>(carried.get()))) {
    carried.release();  // the message owns it now
  }
}

void ThreadRunner::RunTask(LPARAM task) {
  const std::unique_ptr<std::function<void()>> owned(
      reinterpret_cast<std::function<void()>*>(task));
  (*owned)();
}

}  // namespace quindova::win32ui
