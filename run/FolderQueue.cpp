#include "run/FolderQueue.h"

#include <utility>

namespace quindova::run {

FolderQueue::FolderQueue(std::string firstPath)
    : current_(std::make_unique<sct>(sct{std::move(firstPath), nullptr})), tail_(current_.get()) {}

// Frees the nodes one by one: letting each node free its next would recurse once per
// waiting folder, and a wide tree can queue hundreds of thousands of them.
FolderQueue::~FolderQueue() {
  while (current_) current_ = std::move(current_->next);
}

void FolderQueue::Append(std::string path, bool renamed) {
  tail_->next = std::make_unique<sct>(sct{std::move(path), nullptr, renamed});
  tail_ = tail_->next.get();
  ++waiting_;
}

bool FolderQueue::MoveToNext() {
  if (!current_->next) return false;
  current_ = std::move(current_->next);
  --waiting_;
  return true;
}

}  // namespace quindova::run
