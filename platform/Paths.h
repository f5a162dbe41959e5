#pragma once
// How this platform writes paths: the separator between a folder and the name after it. The
// run splits patterns and builds the paths of the folders it queues with it, and the windows
// build folder texts with it, so every path a user sees is written the platform's way.

#include <cstddef>
#include <string>
#include <string_view>

namespace quindova::platform {

// The separator the platform writes: "/" on Linux, "\" on Windows.
char PathSeparator();

// Whether `c` separates a folder from a name in a path the user gives. Windows also reads
// "/" as a separator, so a pattern typed with it splits where the system would.
bool IsPathSeparator(char c);

// The length of the folder part of `path`: up to and including its last separator, or 0
// when it has none.
std::size_t FolderPartLength(std::string_view path);

// The process's working folder, ending in the separator; empty when it cannot be told.
std::string CurrentFolder();

// Whether `folder` is taken against the working folder alone: neither absolute nor, on
// Windows, relative to a drive ("C:x") or to the current drive's root ("\x").
bool IsRelativeFolder(std::string_view folder);

// `folder` (a folder part as FolderPartLength cuts it, possibly empty) as an absolute path
// ending in the separator: a relative one taken against `working` (from CurrentFolder).
std::string AbsoluteFolder(const std::string& folder, const std::string& working);

// `path` with every symbolic link on it (on Windows every link and junction) followed, as an
// absolute path; empty when it cannot be followed to its end.
std::string ResolvedPath(const std::string& path);

}  // namespace quindova::platform
