// The table of user actions on the real Windows windows: the user's clicks, typing, choices
// and spinner presses reach the dialogs as the messages they produce, and after each the
// controls show what the window logic holds.

#include "form/tests/UserActionTable.h"

#include "ui/win32/Forms.h"
#include "ui/win32/Text.h"
#include "ui/win32/tests/WindowActions.h"

namespace quindova::win32ui::testing {
namespace {

using form::Control;
using form::Kind;
using form::SpinnerPress;

class Win32Driver final : public form::testing::FrontEndDriver {
 public:
  Win32Driver() { forms_.Show(); }

  form::Form1Logic& Logic() override { return forms_.Logic(); }
  form::testing::ScriptedDialogs& Dialogs() override { return dialogs_; }

  void Click(Control control) override {
    testing::Click(forms_, control);
    // A click on Apply starts a run that ends on the window thread's messages.
    ASSERT_TRUE(PumpUntil([&] { return !forms_.Logic().Running(); })) << "the run did not end";
  }
  void Type(Control edit, const std::string& text) override { testing::Type(forms_, edit, text); }
  void Choose(Control comboBox, int index) override { testing::Choose(forms_, comboBox, index); }
  void Press(Control spinner, SpinnerPress press) override {
    switch (press) {
      case SpinnerPress::kUp:
        testing::Press(forms_, spinner, true);
        break;
      case SpinnerPress::kDown:
        testing::Press(forms_, spinner, false);
        break;
      case SpinnerPress::kNoStep:
        testing::RightPress(forms_, spinner);
        break;
    }
  }
  void CloseLogWindow() override { ::SendMessageW(forms_.Form2(), WM_CLOSE, 0, 0); }

  void PressEnterOn(Control button) override {
    ::SetFocus(forms_.Item(button));
    Key(forms_.Item(button), VK_RETURN, false);
  }
  void PressKey(std::optional<Control> focused, form::Key key) override {
    const HWND target = focused ? forms_.Item(*focused) : forms_.Form1();
    ::SetFocus(target);
    Key(target, key);
  }
  void PressLogKey(form::Key key) override {
    ::SetFocus(forms_.LogMemo());
    Key(forms_.LogMemo(), key);
  }
  void ChooseUndoInLogMenu() override {
    // The menu as it opens (its own modal loop cannot be driven headless), then its item's
    // command as choosing it sends it.
    const HMENU menu = forms_.MakeLogMenu();
    wchar_t text[64] = {};
    ::GetMenuStringW(menu, Forms::kUndoRunCommand, text, 64, MF_BYCOMMAND);
    ::DestroyMenu(menu);
    EXPECT_EQ(std::wstring(text), L"&Undo this run\tCtrl+Z");
    ::SendMessageW(forms_.Form2(), WM_COMMAND, MAKEWPARAM(Forms::kUndoRunCommand, 0), 0);
  }
  bool WaitUntil(const std::function<bool()>& done) override { return PumpUntil(done); }

  form::ControlState Shown(Control control) override {
    const HWND item = forms_.Item(control);
    form::ControlState shown;
    shown.enabled = ::IsWindowEnabled(item) != FALSE;
    shown.visible = HasStyle(item, WS_VISIBLE);
    switch (form::KindOf(control)) {
      case Kind::kCheckBox:
        shown.ticked = ::SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
        break;
      case Kind::kEdit:
      case Kind::kLabel:
        shown.text = Narrow(TextOf(item));
        break;
      case Kind::kComboBox:
        shown.selectedIndex = static_cast<int>(::SendMessageW(item, CB_GETCURSEL, 0, 0));
        break;
      case Kind::kUpDown:
        shown.position = static_cast<int>(::SendMessageW(item, UDM_GETPOS32, 0, 0));
        break;
      case Kind::kButton:
        break;
    }
    return shown;
  }
  std::string ShownTitle() override { return Narrow(TextOf(forms_.Form1())); }
  bool ShownLogWindow() override { return HasStyle(forms_.Form2(), WS_VISIBLE); }
  std::string ShownLogText() override { return LogTextOf(forms_); }
  std::string ShownLogTitle() override { return Narrow(TextOf(forms_.Form2())); }
  // The main window made active, as the user comes back to it: the dialog gives the keyboard
  // to the control that had it there.
  std::optional<Control> ShownFocus() override {
    ::SetActiveWindow(forms_.Form1());
    const HWND focused = ::GetFocus();
    for (Control control : form::AllControls()) {
      if (forms_.Item(control) == focused) return control;
    }
    return std::nullopt;
  }

 private:
  // The key's press as the message loop meets it: the windows' own keys first, then the
  // dialogs' navigation, then the focused control.
  void Key(HWND target, WPARAM key, bool control) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    const BYTE before = keys[VK_CONTROL];
    keys[VK_CONTROL] = control ? 0x80 : 0;
    ::SetKeyboardState(keys);
    MSG message{target, WM_KEYDOWN, key, 1, 0, {}};
    if (!forms_.TranslateDialogMessage(message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    // What the key posted (an edit control posts WM_CLOSE for Escape) is handled too.
    MSG posted;
    while (::PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&posted);
      ::DispatchMessageW(&posted);
    }
    keys[VK_CONTROL] = before;
    ::SetKeyboardState(keys);
  }
  void Key(HWND target, form::Key key) {
    switch (key) {
      case form::Key::kUp:
        return Key(target, VK_UP, false);
      case form::Key::kDown:
        return Key(target, VK_DOWN, false);
      case form::Key::kPageUp:
        return Key(target, VK_PRIOR, false);
      case form::Key::kPageDown:
        return Key(target, VK_NEXT, false);
      case form::Key::kEscape:
        return Key(target, VK_ESCAPE, false);
      case form::Key::kF5:
        return Key(target, VK_F5, false);
      case form::Key::kUndo:
        return Key(target, 'Z', true);
    }
  }

  form::testing::ScriptedDialogs dialogs_;
  Forms forms_{::GetModuleHandleW(nullptr), {&dialogs_, nullptr, false}};
};

TEST(Win32UserActionTable, TheWindowsDialogsShowWhatTheLogicHolds) {
  Win32Driver driver;
  form::testing::RunUserActionTable(driver);
}

}  // namespace
}  // namespace quindova::win32ui::testing
