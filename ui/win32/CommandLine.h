#pragma once
// The windowed program's command line: the one profile or folder it starts on.

#include <string>

namespace quindova::win32ui {

// The first argument of `commandLine` (the program's name comes before it), split by the
// rules of CommandLineToArgvW; empty when there is none. Explorer passes a drive's root
// quoted as "C:\", whose backslash those rules read as escaping the closing quote, so the
// argument would arrive as C:" — no Windows name holds a quote, so a final quote is taken
// for the backslash it swallowed.
std::wstring StartArgument(const wchar_t* commandLine);

}  // namespace quindova::win32ui
