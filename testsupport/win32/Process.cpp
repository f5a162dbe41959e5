/*
 * Runs a program on Windows, waits for it to end and returns its exit code, with its output and
 * error streams written to two files. RunProgram turns the UTF-8 arguments into one quoted command
 * line and opens both files as inheritable handles for the child, whose standard input is the
 * caller's own. A step that fails before the exit code is read gives -1.
 */
#include "testsupport/Process.h"

#include <windows.h>

#include <optional>

#include "platform/win32/WidePaths.h"

namespace quindova::testsupport {
namespace {

// `arg` quoted so that the child's command line parser gives it back unchanged: backslashes
// count only before a quote, where they are doubled.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes three, two for itself and one to escape the quote;
    // before other characters the run is copied as it is.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// A file opened for the child to write to, or INVALID_HANDLE_VALUE.
HANDLE InheritableFile(const std::string& path) {
  const std::optional<std::wstring> wide = platform::win32::WideFrom(path);
  if (!wide) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, const std::string& outPath,
               const std::string& errPath) {
  std::wstring commandLine;
  for (const std::string& arg : args) {
    const std::optional<std::wstring> wide = platform::win32::WideFrom(arg);
    if (!wide) return -1;
    if (!commandLine.empty()) commandLine.push_back(L' ');
    commandLine += Quoted(*wide);
  }
  const HANDLE out = InheritableFile(outPath);
  const HANDLE err = InheritableFile(errPath);
  int status = -1;
  if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable buffer; with no
    // application name it takes the program from the first argument.
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process)) {
      ::WaitForSingleObject(process.hProcess, INFINITE);
      DWORD code = 0;
      if (::GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
    }
  }
  if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
  return status;
}

}  // namespace quindova::testsupport
