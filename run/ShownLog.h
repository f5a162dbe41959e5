#pragma once
// A run's lines kept the way windows show them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quindova::run {

// A run's lines as windows show them: bytes that are not valid UTF-8 come written as \xHH, so
// every line is valid UTF-8. The lines of one folder mostly begin with the same long path,
// so a line that shares much of its start with the latest line kept whole (its anchor) keeps
// only the rest; a million lines then cost about their names, not their paths.
class ShownLog {
 public:
  ShownLog() = default;
  // A log moved from is empty and can be filled again.
  ShownLog(ShownLog&& other) noexcept { *this = std::move(other); }
  ShownLog& operator=(ShownLog&& other) noexcept;

  void Append(std::string_view line);

  std::size_t LineCount() const { return lines_.size(); }
  // Line `i`, without a line end.
  std::string Line(std::size_t i) const;
  // The same as two pieces that joined make the line, without copying it: for a caller that
  // only measures or scans lines. Valid while the log lives.
  std::pair<std::string_view, std::string_view> LinePieces(std::size_t i) const {
    const StoredLine& line = lines_[i];
    return {std::string_view(lines_[line.anchor].tail, line.sharedLength),
            std::string_view(line.tail, line.tailLength)};
  }

 private:
  struct StoredLine {
    const char* tail;  // the bytes after the part shared with the anchor
    std::uint32_t tailLength;
    std::uint32_t sharedLength;  // 0 for a line kept whole
    std::size_t anchor;          // the line kept whole whose start this one shares
  };

  const char* Store(std::string_view bytes);

  std::deque<StoredLine> lines_;
  // Bytes are kept in blocks that never move, so growth never copies what is kept.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockFree_ = 0;
  char* blockEnd_ = nullptr;
  std::size_t anchor_ = 0;
  std::string shown_;     // the line being appended, as shown
  std::string previous_;  // the line before it, as shown
};

}  // namespace quindova::run
