#pragma once
// How the front end runs the long part of Apply away from its window thread and comes back
// to it. The window logic lives on the window thread; only the work it hands to Start runs
// elsewhere.

#include <functional>
#include <utility>

namespace quindova::form {

class Runner {
 public:
  virtual ~Runner() = default;

  // Called on the window thread. Runs `work` (on another thread, or at once on this one),
  // and once `work` has returned, runs `finished` on the window thread, after every task
  // that `work` posted. `work` touches no control and no front end.
  virtual void Start(std::function<void()> work, std::function<void()> finished) = 0;

  // Callable from any thread: runs `task` on the window thread soon, in the order posted.
  virtual void Post(std::function<void()> task) = 0;

  // Called on the window thread. Runs `work` beside the run and beside any other such work
  // (on a thread of its own, or at once on this one) and returns without waiting for it;
  // once `work` has returned, runs `finished` on the window thread, after every task that
  // `work` posted. For work the window goes on without, such as a preview.
  virtual void StartAside(std::function<void()> work, std::function<void()> finished) = 0;
};

// Runs everything at once on the calling thread: the window waits for the whole run, as a
// test wants it.
class SynchronousRunner final : public Runner {
 public:
  void Start(std::function<void()> work, std::function<void()> finished) override {
    work();
    finished();
  }
  void Post(std::function<void()> task) override { task(); }
  void StartAside(std::function<void()> work, std::function<void()> finished) override {
    Start(std::move(work), std::move(finished));
  }
};

}  // namespace quindova::form
