#pragma once
// What a user does to the real windows, as the messages the actions produce, and what the
// windows show, read back from the controls.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <functional>
#include <string>

#include "ui/win32/Forms.h"
#include "ui/win32/Text.h"

namespace quindova::win32ui::testing {

inline std::wstring TextOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

inline bool HasStyle(HWND window, LONG style) {
  return (::GetWindowLongW(window, GWL_STYLE) & style) == style;
}

// Runs the window thread's messages until `done` holds or ten seconds have passed.
inline bool PumpUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return true;
}

// A click on a button or box, which a user can make only on an enabled one (Wine would
// toggle even a disabled box).
inline void Click(Forms& forms, form::Control control) {
  ASSERT_TRUE(::IsWindowEnabled(forms.Item(control))) << form::NameOf(control) << " is disabled";
  ::SendMessageW(forms.Item(control), BM_CLICK, 0, 0);
}

// Typing that leaves `text` in an edit field.
inline void Type(Forms& forms, form::Control edit, const std::string& text) {
  const HWND field = forms.Item(edit);
  ASSERT_TRUE(::IsWindowEnabled(field)) << form::NameOf(edit) << " is disabled";
  ::SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  ::SendMessageW(forms.Form1(), WM_COMMAND, MAKEWPARAM(IdOf(edit), EN_CHANGE),
                 reinterpret_cast<LPARAM>(field));
}

// A left-button press on a spinner's arrow, up or down, and its release.
inline void Press(Forms& forms, form::Control spinner, bool up) {
  const HWND arrows = forms.Item(spinner);
  RECT area{};
  ::GetClientRect(arrows, &area);
  const int y = up ? area.bottom / 4 : area.bottom * 3 / 4;
  const LPARAM at = MAKELPARAM(area.right / 2, y);
  ::SendMessageW(arrows, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(arrows, WM_LBUTTONUP, 0, at);
}

// A press of another mouse button on a spinner, which makes no step.
inline void RightPress(Forms& forms, form::Control spinner) {
  const HWND arrows = forms.Item(spinner);
  ::SendMessageW(arrows, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
  ::SendMessageW(arrows, WM_RBUTTONUP, 0, MAKELPARAM(2, 2));
}

// Choosing item `index` of a drop-down list.
inline void Choose(Forms& forms, form::Control comboBox, int index) {
  const HWND list = forms.Item(comboBox);
  ASSERT_TRUE(::IsWindowEnabled(list)) << form::NameOf(comboBox) << " is disabled";
  ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  ::SendMessageW(forms.Form1(), WM_COMMAND, MAKEWPARAM(IdOf(comboBox), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// The log memo's text with its line ends as the logic keeps them.
inline std::string LogTextOf(Forms& forms) {
  const std::string shown = Narrow(TextOf(forms.LogMemo()));
  std::string text;
  for (std::size_t at = 0; at < shown.size(); ++at) {
    if (shown.compare(at, 2, "\r\n") != 0) text.push_back(shown[at]);
  }
  return text;
}

}  // namespace quindova::win32ui::testing
