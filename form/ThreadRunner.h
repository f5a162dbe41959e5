#pragma once
// The one way the window logic's run leaves the window thread: a worker thread of its own.
// A front end says how a task reaches its window thread (Post) and may wait in Start, with
// its event loop turning, until the run is over.

#include <cstdint>
#include <functional>
#include <map>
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

  // Runs `work` on a new thread of its own, beside the run's; when it returns, the thread
  // posts a task that waits for the thread's end and then runs `finished`.
  void StartAside(std::function<void()> work, std::function<void()> finished) override;

  // Waits until the run's worker and every worker aside have returned. Window thread only.
  void Join();

 private:
  void JoinRun();
  void JoinAside(std::uint64_t id);

  std::thread worker_;
  std::map<std::uint64_t, std::thread> aside_;
  std::uint64_t nextAside_ = 0;
};

}  // namespace quindova::form
