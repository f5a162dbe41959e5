#pragma once
// Runs Apply's work on a thread of its own and brings what it reports back to the window
// thread as messages to the main window, so the windows keep answering during a run.

#include <windows.h>

#include <functional>
#include <thread>

#include "form/Runner.h"

namespace quindova::win32ui {

class ThreadRunner final : public form::Runner {
 public:
  // The message that carries a task to the window; its LPARAM owns a std::function<void()>.
  static constexpr UINT kTaskMessage = WM_APP + 1;

  ThreadRunner() = default;
  ThreadRunner(const ThreadRunner&) = delete;
  ThreadRunner& operator=(const ThreadRunner&) = delete;
  ~ThreadRunner() override;

  // The window whose thread runs the tasks; set before the first Start or Post.
  void SetWindow(HWND window) { window_ = window; }

  void Start(std::function<void()> work, std::function<void()> finished) override;
  void Post(std::function<void()> task) override;

  // Runs and frees the task that a kTaskMessage carries.
  static void RunTask(LPARAM task);

 private:
  HWND window_ = nullptr;
  std::thread worker_;
};

}  // namespace quindova::win32ui
