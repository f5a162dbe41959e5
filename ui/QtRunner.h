#pragma once
// The window logic's worker thread, with its reports delivered by Qt's event loop.

#include <QObject>
#include <functional>

#include "form/ThreadRunner.h"

namespace quindova::ui {

// Start keeps Apply's handler until the run is over, as the handler always has, while a
// nested event loop keeps the windows painting and answering.
class QtRunner final : public form::ThreadRunner {
 public:
  QtRunner() = default;
  ~QtRunner() override;

  // Runs when the nested loop is ended from outside before the run is over (the program is
  // told to quit): it should stop the run, which Start then waits for.
  void SetStopOnQuit(std::function<void()> stop) { stopOnQuit_ = std::move(stop); }

  void Start(std::function<void()> work, std::function<void()> finished) override;
  void Post(std::function<void()> task) override;

 private:
  QObject context_;  // lives on the window thread, so tasks posted to it run there
  std::function<void()> stopOnQuit_;
};

}  // namespace quindova::ui
