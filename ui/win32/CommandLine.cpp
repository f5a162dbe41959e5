/*
 * Lets the shell split the command line and copies out one argument, mending its last character.
 */
#include "ui/win32/CommandLine.h"

#include <windows.h>

#include <shellapi.h>

namespace quindova::win32ui {

std::wstring StartArgument(const wchar_t* commandLine) {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(commandLine, &count);
  std::wstring argument;
  // A failed split gives null, which leaves the argument empty.
  if (arguments != nullptr && count > 1) argument = arguments[1];
  ::LocalFree(arguments);
  if (argument.size() > 1 && argument.back() == L'"') argument.back() = L'\\';
  return argument;
}

}  // namespace quindova::win32ui
