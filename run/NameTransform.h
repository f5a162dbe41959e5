#pragma once
// The name step: the seven transformations that build an entry's new name, and the rename
// that gives it to the entry inside its own folder.

#include <string>
#include <string_view>

#include "platform/FileServices.h"
#include "run/RunOptions.h"

namespace quindova::run {

// The new name for `name`: remove from name, prefix, suffix and extension, postfix, cut
// first, cut last, case, each only while its switch is on. Touches no file.
std::string TransformName(std::string_view name, const RunOptions& options);

// The same, written into `newName` so that a walk can reuse one buffer for every entry.
void TransformName(std::string_view name, const RunOptions& options, std::string& newName);

// Computes the new name of `name` in `folder` into `newName` and asks for the rename, which
// never replaces another entry. Returns the rename's outcome; `newName` holds the computed
// name whether or not the rename succeeded.
platform::Status RenameEntry(const std::string& folder, const std::string& name,
                             const RunOptions& options, platform::FileServices& files,
                             std::string& newName);

}  // namespace quindova::run
