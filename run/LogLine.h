#pragma once
// The parts of a run's log line: the attributeNote and names made safe to show.

#include <cstdint>
#include <string>
#include <string_view>

namespace quindova::run {

// "(system, hidden, read only file)" and its shorter forms from bits 4, 2 and 1 of the
// listed word; empty when none of them is set.
std::string_view AttributeNote(std::uint32_t word);

// Appends `text` to `line` with every control character and the backslash written as \xNN
// (each byte of it), and the line and paragraph separators U+2028 and U+2029 and the
// direction controls U+202A to U+202E and U+2066 to U+2069 as \uXXXX, so that a name holding
// a line end, a terminal escape or a change of direction still gives one plain line that
// shows its bytes in order, and no two names give the same text.
void AppendEscaped(std::string& line, std::string_view text);

// The same for a folder's path, whose separators stay as they are (on Windows, backslashes).
void AppendEscapedPath(std::string& line, std::string_view path);

// Appends `line` to `text` with every byte that is not part of a valid UTF-8 character
// written as \xHH, as windows show lines: two names in another encoding then never look the
// same, and the text is valid UTF-8 throughout.
void AppendShownUtf8(std::string& text, std::string_view line);

}  // namespace quindova::run
