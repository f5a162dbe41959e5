#pragma once
// Whole-file reading and safe replacing, for small files such as profiles.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileServices.h"

namespace quindova::platform {

// Reads the file at `path` into `contents`. Fails, leaving `contents` empty, when the file
// cannot be opened or read, or is longer than `maxBytes`.
Status ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& contents);

// Reads the first `maxBytes` bytes of the file at `path` (all of it when it is shorter) into
// `contents`. Fails, leaving `contents` empty, when the file cannot be opened or read.
Status ReadFileHead(const std::string& path, std::size_t maxBytes, std::string& contents);

// Makes `contents` the content of the file at `path`: written to a new file in the same
// folder, flushed to the medium, then renamed over `path`. On failure the earlier file, if
// any, stays whole and no temporary file is left behind. A replaced file's permission bits
// carry over to the new one.
Status ReplaceFileSafely(const std::string& path, std::string_view contents);

}  // namespace quindova::platform
