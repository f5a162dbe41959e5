#include "ui/win32/ThreadRunner.h"

#include <memory>
#include <utility>

namespace quindova::win32ui {

// Joined here, while Post still reaches this class: the worker's last act is a Post.
ThreadRunner::~ThreadRunner() { Join(); }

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
