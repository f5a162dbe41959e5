// quindova-window-probe.exe [SECONDS]: waits until Quindova's main window shows (at most
// SECONDS, 20 by default), writes the text of its pattern field as UTF-8 to the output, and
// closes the window, which ends the program. Ends with 0 when the window showed, 1 when not.
// The setup's check starts the installed program and asks this whether its window came up.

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int seconds = argc > 1 ? _wtoi(argv[1]) : 20;
  for (int tenth = 0; tenth < seconds * 10; ++tenth) {
    HWND window = nullptr;
    ::EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&window));
    if (window != nullptr) {
      wchar_t text[2048] = {};
      // WM_GETTEXT itself: GetWindowText does not ask another process's controls.
      DWORD_PTR copied = 0;
      ::SendMessageTimeoutW(::GetDlgItem(window, IDC_Edit1), WM_GETTEXT, 2048,
                            reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
      char bytes[8192] = {};
      const int size =
          ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
      DWORD written = 0;
      ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes, size > 0 ? size - 1 : 0, &written,
                  nullptr);
      ::PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    }
    ::Sleep(100);
  }
  return 1;
}
