/*
 * Tests an entry's listed flags against the accepted ones and, on a match, sets flags computed
 * from the options alone, whatever the entry carried before.
 */
#include "run/Attributes.h"

namespace quindova::run {

using platform::kArchive;
using platform::kHidden;
using platform::kReadOnly;
using platform::kSystem;

// One accepted flag is enough, even beside others that are not accepted; a word with none of the
// four passes only through acceptAny.
bool IsAccepted(std::uint32_t word, const RunOptions& options) {
  return ((word & kReadOnly) && options.acceptReadOnly) ||
         ((word & kHidden) && options.acceptHidden) || ((word & kSystem) && options.acceptSystem) ||
         ((word & kArchive) && options.acceptArchive) || options.acceptAny;
}

// With no set option on, this is 0, and UpdateAttributes still passes it on.
std::uint32_t DesiredWord(const RunOptions& options) {
  return (options.setReadOnly ? kReadOnly : 0u) | (options.setHidden ? kHidden : 0u) |
         (options.setSystem ? kSystem : 0u) | (options.setArchive ? kArchive : 0u);
}

std::optional<platform::Status> UpdateAttributes(std::uint32_t word, const std::string& folder,
                                                 const std::string& name, const RunOptions& options,
                                                 platform::FileServices& files) {
  if (!IsAccepted(word, options)) return std::nullopt;
  return files.SetAttributes(folder, name, DesiredWord(options));
}

}  // namespace quindova::run
