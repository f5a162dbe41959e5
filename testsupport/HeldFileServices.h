#pragma once

// File services for tests that watch or hold a run: the system's own services, with every call
// passed on, and a variant that holds the run before a chosen call until the test lets it go.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace quindova::testsupport {

// The system's file services, every call passed on; a test overrides the calls it watches.
class ForwardingFileServices : public platform::FileServices {
 public:
  using platform::FileServices::ListFolder;
  std::vector<platform::ListedEntry> ListFolder(const std::string& folder, const std::string& mask,
                                                platform::Status& status) override {
    return real_.ListFolder(folder, mask, status);
  }
  platform::Status ProbeFolder(const std::string& folder) override {
    return real_.ProbeFolder(folder);
  }
  bool Exists(const std::string& folder, const std::string& name) override {
    return real_.Exists(folder, name);
  }
  platform::Status RenameNoReplace(const std::string& folder, const std::string& name,
                                   const std::string& newName) override {
    return real_.RenameNoReplace(folder, name, newName);
  }
  platform::Status CheckNewName(const std::string& folder, const std::string& newName) override {
    return real_.CheckNewName(folder, newName);
  }
  platform::Status SetAttributes(const std::string& folder, const std::string& name,
                                 std::uint32_t word) override {
    return real_.SetAttributes(folder, name, word);
  }
  void ForgetFolders() override { real_.ForgetFolders(); }
  unsigned MostInstancesAtOnce() override { return real_.MostInstancesAtOnce(); }

 private:
  platform::FileServices& real_ = platform::SystemFileServices();
};

// The system's file services, holding the run before a chosen rename or listing until the test
// opens the hold. What the test does meanwhile is what happens while a run goes on.
class HeldFileServices final : public ForwardingFileServices {
 public:
  // Holds before the `count`-th rename (from 1), or the `count`-th listing.
  void HoldRename(int count) { holdRename_ = count; }
  void HoldListing(int count) { holdListing_ = count; }

  // Called on the run's thread as the run reaches the hold, before it waits there.
  std::function<void()> onHold;

  void WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

  using platform::FileServices::ListFolder;
  std::vector<platform::ListedEntry> ListFolder(const std::string& folder, const std::string& mask,
                                                platform::Status& status) override {
    if (++listings_ == holdListing_) Hold();
    return ForwardingFileServices::ListFolder(folder, mask, status);
  }
  platform::Status RenameNoReplace(const std::string& folder, const std::string& name,
                                   const std::string& newName) override {
    if (++renames_ == holdRename_) Hold();
    return ForwardingFileServices::RenameNoReplace(folder, name, newName);
  }

 private:
  void Hold() {
    if (onHold) onHold();
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }

  int holdRename_ = 0;
  int holdListing_ = 0;
  int renames_ = 0;   // counted on the run's thread alone
  int listings_ = 0;  // likewise
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;
};

}  // namespace quindova::testsupport
