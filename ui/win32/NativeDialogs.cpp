#include "ui/win32/NativeDialogs.h"

#include <commdlg.h>

#include <utility>
#include <vector>

#include "ui/win32/Text.h"

namespace quindova::win32ui {

namespace {

// Long enough for an extended-length path.
constexpr DWORD kFileNameCapacity = 32768;

// "Profile", "*.profile" as the dialogs take a filter: each text ended by a NUL, and one more
// NUL at the end.
std::wstring FilterOf(const form::FileDialog& dialog) {
  std::wstring filter = Wide(dialog.filterName);
  filter.push_back(L'\0');
  filter += Wide(dialog.filterMask);
  filter.push_back(L'\0');
  return filter;  // the string's own terminator is the final NUL
}

}  // namespace

std::optional<std::string> NativeDialogs::AskFileName(const form::FileDialog& dialog) {
  std::vector<wchar_t> fileName(kFileNameCapacity, L'\0');
  const std::wstring filter = FilterOf(dialog);
  const std::wstring extension = Wide(dialog.defaultExtension);
  const std::wstring folder = Wide(dialog.initialFolder);

  OPENFILENAMEW ask{};
  ask.lStructSize = sizeof ask;
  ask.hwndOwner = owner_;
  ask.lpstrFilter = filter.c_str();
  ask.nFilterIndex = 1;
  ask.lpstrFile = fileName.data();
  ask.nMaxFile = kFileNameCapacity;
  ask.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ask.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  // Neither kind insists that the file exists nor asks before replacing one; the read-only
  // box is hidden and the dialog can be resized.
  ask.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;

  const bool chosen = dialog.mode == form::FileDialog::Mode::kSave ? ::GetSaveFileNameW(&ask)
                                                                   : ::GetOpenFileNameW(&ask);
  if (!chosen) return std::nullopt;
  return Narrow(fileName.data());
}

void NativeDialogs::ShowFailure(const std::string& text) {
  ::MessageBoxW(owner_, Wide(text).c_str(), L"Quindova", MB_OK | MB_ICONERROR);
}

namespace {

// The message box being made on this thread, noted as it is activated, so that the program
// can close it.
thread_local HWND* noteQuestion = nullptr;
thread_local HHOOK questionHook = nullptr;

LRESULT CALLBACK NoteQuestion(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_ACTIVATE && noteQuestion != nullptr && *noteQuestion == nullptr) {
    *noteQuestion = reinterpret_cast<HWND>(w);
  }
  return ::CallNextHookEx(questionHook, code, w, l);
}

}  // namespace

bool NativeDialogs::AskYesNo(const std::string& question, bool ifCutShort) {
  HWND* const outer = std::exchange(noteQuestion, &question_);
  const HWND outerQuestion = std::exchange(question_, nullptr);
  const HHOOK outerHook = std::exchange(
      questionHook, ::SetWindowsHookExW(WH_CBT, NoteQuestion, nullptr, ::GetCurrentThreadId()));
  // Modal over the main window, so it stays above it; No is the default, so that a stray
  // Enter lets the run go on.
  const int answer = ::MessageBoxW(owner_, Wide(question).c_str(), L"Quindova",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (questionHook != nullptr) ::UnhookWindowsHookEx(questionHook);
  questionHook = outerHook;
  question_ = outerQuestion;
  noteQuestion = outer;
  if (answer == IDYES) return true;
  if (answer == IDNO) return false;
  // Neither button: the box's loop met the program's end (WM_QUIT), or it could not be shown.
  return ifCutShort;
}

void NativeDialogs::CloseQuestion() {
  if (question_ != nullptr && ::IsWindow(question_)) {
    ::PostMessageW(question_, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
  }
}

}  // namespace quindova::win32ui
