// The windowed program on Windows: the main window, shown, and the log window, hidden until a
// run ends. A profile named on the command line (as Explorer's "Open with" passes it) is
// loaded as soon as the main window shows. Closing the main window ends the program, also
// while the log window is open.

#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <string>

#include "ui/win32/Forms.h"
#include "ui/win32/Text.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::wstring profile;
  if (arguments != nullptr && count > 1) profile = arguments[1];
  ::LocalFree(arguments);

  try {
    quindova::win32ui::Forms forms(instance, {});
    ::ShowWindow(forms.Form1(), show);
    ::UpdateWindow(forms.Form1());
    if (!profile.empty()) forms.Logic().LoadProfileFrom(quindova::win32ui::Narrow(profile));

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (forms.TranslateDialogMessage(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
  } catch (const std::exception& failure) {
    ::MessageBoxW(nullptr, quindova::win32ui::Wide(failure.what()).c_str(), L"Quindova",
                  MB_OK | MB_ICONERROR);
    return 1;
  }
}
