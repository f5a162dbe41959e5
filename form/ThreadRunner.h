#pragma once
// The one way the window logic's run leaves the window thread: a worker thread of its own.
// A front end says how a task reaches its window thread (Post) and may wait in Start, with
// its event loop turning, until the run is over.

#include <functional>
#include <thread>

#include "form/Runner.h"

namespace quindova::form {

class ThreadRunner : public Runner {
 public:
  ThreadRunner() = default;
  ThreadRunner(const ThreadRunner&) = delete;
  ThreadRunner& operator=(const ThreadRunner&) = delete;
  // A front end's runner calls Join in its own destructor: the worker's last act is a Post.
  ~ThreadRunner() override;

  // Runs `work` on a new thread; when it returns, the thread posts a task that waits for the
  // thread's end and then runs `finished`. Posted after everything `work` posted, it runs
  // after all of it.
  void Start(std::function<void()> work, std::function<void()> finished) override;

  // Waits until the worker has returned, if there is one. Window thread only.
  void Join();

 private:
  std::thread worker_;
};

}  // namespace quindova::form
