#include "run/ShownLog.h"

#include <algorithm>
#include <utility>

#include "run/LogLine.h"

namespace quindova::run {

namespace {

constexpr std::size_t kBlockSize = 1 << 20;
// A shorter shared start is not worth a reference.
constexpr std::size_t kLeastShared = 16;

std::size_t SharedStart(std::string_view a, std::string_view b) {
  const std::size_t most = std::min(a.size(), b.size());
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + most, b.begin()).first -
                                  a.begin());
}

}  // namespace

ShownLog& ShownLog::operator=(ShownLog&& other) noexcept {
  if (this == &other) return *this;
  lines_ = std::exchange(other.lines_, {});
  blocks_ = std::exchange(other.blocks_, {});
  blockFree_ = std::exchange(other.blockFree_, 0);
  blockEnd_ = std::exchange(other.blockEnd_, nullptr);
  anchor_ = std::exchange(other.anchor_, 0);
  previous_ = std::exchange(other.previous_, {});
  return *this;
}

void ShownLog::Append(std::string_view line) {
  shown_.clear();
  AppendShownUtf8(shown_, line);
  const std::size_t index = lines_.size();
  std::size_t shared = 0;
  if (index > 0) {
    const StoredLine& anchor = lines_[anchor_];
    shared = SharedStart(shown_, std::string_view(anchor.tail, anchor.tailLength));
    // The first line of a new folder shares little with the anchor and is kept as it comes;
    // the second then shares much more with the first than with the anchor, and becomes the
    // anchor of the rest of its folder.
    const std::size_t withPrevious = SharedStart(shown_, previous_);
    if (withPrevious > shared + kLeastShared || shared < kLeastShared) shared = 0;
  }
  const std::string_view tail = std::string_view(shown_).substr(shared);
  lines_.push_back({Store(tail), static_cast<std::uint32_t>(tail.size()),
                    static_cast<std::uint32_t>(shared), shared ? anchor_ : index});
  if (shared == 0) anchor_ = index;
  std::swap(shown_, previous_);
}

std::string ShownLog::Line(std::size_t i) const {
  const StoredLine& line = lines_[i];
  std::string text;
  text.reserve(line.sharedLength + line.tailLength);
  text.append(lines_[line.anchor].tail, line.sharedLength);
  text.append(line.tail, line.tailLength);
  return text;
}

const char* ShownLog::Store(std::string_view bytes) {
  if (bytes.size() > blockFree_) {
    const std::size_t size = std::max(kBlockSize, bytes.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    blockEnd_ = blocks_.back().get() + size;
    blockFree_ = size;
  }
  char* at = blockEnd_ - blockFree_;
  std::copy(bytes.begin(), bytes.end(), at);
  blockFree_ -= bytes.size();
  return at;
}

}  // namespace quindova::run
