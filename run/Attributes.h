#pragma once
// The attribute step: rewrites an entry's read only, hidden, system and archive flags to the
// desired set when the entry carries an accepted flag, or whenever "Any" is accepted.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileServices.h"
#include "run/RunOptions.h"

namespace quindova::run {

// Whether an entry listed with `word` is accepted: it carries one of the accepted flags, or
// acceptAny is set. Bits other than the four flags play no part.
bool IsAccepted(std::uint32_t word, const RunOptions& options);

// The flags every accepted entry gets: a subset of read only, hidden, system and archive.
std::uint32_t DesiredWord(const RunOptions& options);

// Gives the entry `name` of `folder` the desired word when `word` (as listed) is accepted.
// No value when the entry was not accepted; otherwise the outcome of setting the flags.
std::optional<platform::Status> UpdateAttributes(std::uint32_t word, const std::string& folder,
                                                 const std::string& name, const RunOptions& options,
                                                 platform::FileServices& files);

}  // namespace quindova::run
