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

// Makes `contents` the content of the file at `path` (of the file a symbolic link there
// leads to). A file this user may not write is refused ("access denied") and left as it
// is. Otherwise the new content goes to a new file in the same folder, flushed to the
// medium, which takes the old file's mode, owner, group and extended attributes and is
// renamed over `path`; on failure the earlier file stays whole and no temporary file is left
// behind. Where the file cannot be replaced without losing something of it (its folder
// refuses a new entry, it has more names than one, its owner or an attribute cannot be
// copied), it is written in place instead: room reserved first, then the bytes, then the
// file cut to their length and flushed.
Status ReplaceFileSafely(const std::string& path, std::string_view contents);

}  // namespace quindova::platform
