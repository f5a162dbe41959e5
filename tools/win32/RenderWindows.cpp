// Shows the main window, set up for a sample job, and the log window side by side, and
// writes where they stand, so that a script can photograph the screen:
//   quindova-render.exe PLACES-FILE
// PLACES-FILE gets one line per window: name, left, top, width and height of its frame in
// screen pixels. The windows then stay up for a while, answering as usual.

#include <windows.h>

#include <cstdio>
#include <string>

#include "ui/win32/Forms.h"

namespace {

using enum quindova::form::Control;

// A job as a user would set it up: every JPEG of a folder gets a date prefix and a lower-case
// name, and loses every flag but archive.
void SetUpSampleJob(quindova::form::Form1Logic& logic) {
  logic.UserSetsText(Edit1, "C:\\Users\\me\\Pictures\\*.JPG");
  for (auto box : {CheckBox10, CheckBox9, CheckBox8, CheckBox12, CheckBox13}) {
    logic.UserSetsTick(box, true);
  }
  logic.UserSetsText(Edit2, "2024_");
  logic.UserSelects(ComboBox1, 2);
}

void Pump(DWORD milliseconds) {
  const DWORD until = ::GetTickCount() + milliseconds;
  while (static_cast<LONG>(until - ::GetTickCount()) > 0) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

void WritePlace(std::FILE* out, const char* name, HWND window) {
  RECT frame{};
  ::GetWindowRect(window, &frame);
  std::fprintf(out, "%s %ld %ld %ld %ld\n", name, frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quindova-render PLACES-FILE\n");
    return 2;
  }
  quindova::win32ui::Forms forms(::GetModuleHandleW(nullptr), {});
  SetUpSampleJob(forms.Logic());
  ::SetWindowTextW(forms.LogMemo(),
                   L"C:\\Users\\me\\Pictures\\IMG_0001.JPG  renamed to 2024_img_0001.jpg\r\n"
                   L"C:\\Users\\me\\Pictures\\IMG_0002.JPG (read only file) renamed to "
                   L"2024_img_0002.jpg\r\n"
                   L"C:\\Users\\me\\Pictures\\IMG_0003.JPG (hidden file) renamed to "
                   L"2024_img_0003.jpg");

  RECT main{};
  ::GetWindowRect(forms.Form1(), &main);
  ::SetWindowPos(forms.Form1(), nullptr, 16, 16, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ::SetWindowPos(forms.Form2(), nullptr, 16 + (main.right - main.left) + 24, 16, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
  ::ShowWindow(forms.Form2(), SW_SHOWNA);
  forms.Show();
  Pump(1500);

  std::FILE* out = _wfopen(argv[1], L"w");
  if (out == nullptr) return 1;
  WritePlace(out, "main-window", forms.Form1());
  WritePlace(out, "log-window", forms.Form2());
  std::fclose(out);
  Pump(30000);
  return 0;
}
