// quindova-window-probe.exe [SECONDS]: waits until Quindova's main window shows with a pattern
// in its field (at most SECONDS, 20 by default), writes that pattern as UTF-8 to the output,
// and closes the window, which ends the program. The program sets the pattern it was started
// on just after its window shows, so an empty field is read again until the time is up. Ends
// with 0 when the window showed, 1 when not. The setup's check starts the installed program on
// a folder and asks this what its window came up with.

#include <windows.h>

#include <cwchar>
#include <string>

#include "ui/win32/Resources.h"

namespace {

// A visible top-level window titled "Quindova" that holds the pattern field: the main
// window, never the log window.
BOOL CALLBACK FindMainWindow(HWND window, LPARAM found) {
  wchar_t title[64] = {};
  ::GetWindowTextW(window, title, 64);
  if (std::wcscmp(title, L"Quindova") != 0 || !::IsWindowVisible(window)) return TRUE;
  if (::GetDlgItem(window, IDC_Edit1) == nullptr) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The pattern field's text; WM_GETTEXT itself, as GetWindowText does not ask another
// process's controls.
std::wstring PatternOf(HWND window) {
  wchar_t text[2048] = {};
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(::GetDlgItem(window, IDC_Edit1), WM_GETTEXT, 2048,
                        reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
  return text;
}

void WriteUtf8(const std::wstring& text) {
  char bytes[8192] = {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes, size > 0 ? size - 1 : 0, &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int seconds = argc > 1 ? _wtoi(argv[1]) : 20;
  HWND window = nullptr;
  std::wstring pattern;
  for (int tenth = 0; tenth < seconds * 10 && pattern.empty(); ++tenth) {
    if (window == nullptr) ::EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&window));
    if (window != nullptr) pattern = PatternOf(window);
    if (pattern.empty()) ::Sleep(100);
  }
  if (window == nullptr) return 1;
  WriteUtf8(pattern);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  return 0;
}
