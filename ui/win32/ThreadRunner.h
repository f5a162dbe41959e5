#pragma once
// The window logic's worker thread, with what the run reports brought back to the window
// thread as messages to the main window, so the windows keep answering during a run.

#include <windows.h>

#include <functional>

#include "form/ThreadRunner.h"

namespace quindova::win32ui {

class ThreadRunner final : public form::ThreadRunner {
 public:
  // The message that carries a task to the window; its LPARAM owns a std::function<void()>.
  static constexpr UINT kTaskMessage = WM_APP + 1;

  ThreadRunner() = default;
  ~ThreadRunner() override;

  // The window whose thread runs the tasks; set before the first Start or Post.
  void SetWindow(HWND window) { window_ = window; }

  void Post(std::function<void()> task) override;

  // Runs and frees the task that a kTaskMessage carries.
  static void RunTask(LPARAM task);

 private:
  HWND window_ = nullptr;
};

}  // namespace quindova::win32ui
