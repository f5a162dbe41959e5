#pragma once
// The folders a walk has still to list, first in, first out. Only the folder being listed
// and the folders waiting after it are held.

#include <cstdint>
#include <memory>
#include <string>

namespace quindova::run {

// One folder of the queue.
struct sct {
  std::string path;           // ends in the path separator, or is empty for the current folder
  std::unique_ptr<sct> next;  // the folder queued after this one
  // The run renamed the folder right after queuing it under this (old) path.
  bool renamed = false;
};

class FolderQueue {
 public:
  // A queue whose current node is `firstPath`.
  explicit FolderQueue(std::string firstPath);
  ~FolderQueue();
  FolderQueue(const FolderQueue&) = delete;
  FolderQueue& operator=(const FolderQueue&) = delete;

  // The folder being listed; its path stays valid until MoveToNext.
  const sct& Current() const { return *current_; }

  // Links a node for `path` after the tail.
  void Append(std::string path, bool renamed = false);

  // Frees the current node and makes its next the current one. False when nothing waits.
  bool MoveToNext();

  // Nodes after the current one.
  std::uint64_t Waiting() const { return waiting_; }

 private:
  std::unique_ptr<sct> current_;
  sct* tail_;
  std::uint64_t waiting_ = 0;
};

}  // namespace quindova::run
