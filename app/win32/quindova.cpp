// The windowed program on Windows: the main window, shown, and the log window, hidden until a
// run ends. A profile named on the command line (as Explorer's "Open with" passes it) is
// loaded as soon as the main window shows; a folder named there (Explorer's "Rename with
// Quindova") starts the pattern with every file of that folder. Closing the main window ends
// the program, also while the log window is open.

#include <windows.h>

#include <exception>
#include <string>

#include "ui/win32/CommandLine.h"
#include "ui/win32/Forms.h"
#include "ui/win32/Text.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  const std::wstring argument = quindova::win32ui::StartArgument(::GetCommandLineW());

  try {
    quindova::win32ui::Forms forms(instance, {});
    ::ShowWindow(forms.Form1(), show);
    ::UpdateWindow(forms.Form1());
    if (!argument.empty()) forms.Logic().StartWith(quindova::win32ui::Narrow(argument));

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
