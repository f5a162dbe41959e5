#include "run/NameTransform.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/Text.h"

namespace quindova::run {
namespace {

using platform::CharCount;
using platform::CharOffset;

// Names of five characters or fewer are never cut, and a cut never leaves fewer than five.
constexpr std::int64_t kCutKeeps = 5;

// Only whole characters count as equal: a text that ends inside the name's character (an
// invalid byte against the first byte of a valid sequence) does not match.
void RemoveFromName(const RunOptions& options, std::string& name) {
  const std::string& text = options.removeText;
  if (text.empty() || !name.starts_with(text)) return;
  if (CharOffset(name, CharCount(text)) != text.size()) return;
  name.erase(0, text.size());
}

// The dot that separates base and extension: the last one that is neither the first nor the
// last character. A dot is always a character of its own, so byte positions say the same as
// character positions here. npos for names such as "README", ".profile" or "name.".
std::size_t ExtensionDot(const std::string& name) {
  if (name.size() < 3) return std::string::npos;
  std::size_t dot = name.find_last_of('.', name.size() - 2);
  return dot == 0 ? std::string::npos : dot;
}

// A name without such a dot has no base to put a suffix on and no extension to remove, so
// this step leaves it as it is; the other steps still apply.
void ApplySuffixAndExtension(const RunOptions& options, std::string& name) {
  if (!options.addSuffix && !options.removePostfix) return;
  const std::size_t dot = ExtensionDot(name);
  if (dot == std::string::npos) return;
  if (options.removePostfix) {
    name.resize(dot);
    if (options.addSuffix) name += options.suffix;
  } else {
    name.insert(dot, options.suffix);
  }
}

// The count of a cut, or none when the text is no number or not above zero.
std::optional<std::int64_t> CutCount(bool enabled, const std::string& countText) {
  if (!enabled) return std::nullopt;
  const std::optional<std::int32_t> count = platform::ParseCount(countText);
  if (!count || *count <= 0) return std::nullopt;
  return *count;
}

void CutFirst(std::int64_t count, std::string& name) {
  const auto length = static_cast<std::int64_t>(CharCount(name));
  const std::int64_t removed = length - kCutKeeps > count ? count : length - kCutKeeps;
  if (removed <= 0) return;
  name.erase(0, CharOffset(name, static_cast<std::size_t>(removed)));
}

// Either the last `count` characters go, or, when that would leave five or fewer, the
// characters between the first one and the last four.
void CutLast(std::int64_t count, std::string& name) {
  const auto length = static_cast<std::int64_t>(CharCount(name));
  if (length - kCutKeeps > count) {
    name.resize(CharOffset(name, static_cast<std::size_t>(length - count)));
    return;
  }
  if (length <= kCutKeeps) return;
  const std::size_t from = CharOffset(name, 1);
  const std::size_t to = CharOffset(name, static_cast<std::size_t>(length - 4));
  name.erase(from, to - from);
}

void ApplyCase(std::int32_t caseMode, std::string& name) {
  switch (caseMode) {
    case 1:
      name = platform::ToUpper(name);
      break;
    case 2:
      name = platform::ToLower(name);
      break;
    case 3:
      name = platform::ToFirstUpperRestLower(name);
      break;
    default:
      break;
  }
}

}  // namespace

void TransformName(std::string_view name, const RunOptions& options, std::string& newName) {
  newName.assign(name);
  if (options.removeFromName) RemoveFromName(options, newName);
  if (options.addPrefix) newName.insert(0, options.prefix);
  ApplySuffixAndExtension(options, newName);
  if (options.addPostfix) {
    newName += '.';
    newName += options.postfix;
  }
  if (auto count = CutCount(options.cutFirst, options.cutFirstCount)) CutFirst(*count, newName);
  if (auto count = CutCount(options.cutLast, options.cutLastCount)) CutLast(*count, newName);
  ApplyCase(options.caseMode, newName);
}

std::string TransformName(std::string_view name, const RunOptions& options) {
  std::string newName;
  TransformName(name, options, newName);
  return newName;
}

platform::Status RenameEntry(const std::string& folder, const std::string& name,
                             const RunOptions& options, platform::FileServices& files,
                             std::string& newName) {
  TransformName(name, options, newName);
  // An empty target would name the folder itself; the entry keeps its name.
  if (newName.empty()) return platform::Status::Failure(EINVAL, "empty name");
  return files.RenameNoReplace(folder, name, newName);
}

}  // namespace quindova::run
