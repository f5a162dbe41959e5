// The table of user actions on the logic's own mirror front end, which shows exactly what it
// is told: every change of state must reach the front end that shows it.

#include "form/tests/UserActionTable.h"

#include "platform/Paths.h"

namespace quindova::form::testing {
namespace {

class MirrorDriver final : public FrontEndDriver {
 public:
  Form1Logic& Logic() override { return window_.form; }
  ScriptedDialogs& Dialogs() override { return window_.dialogs; }

  void Click(Control control) override { window_.Click(control); }
  void Type(Control edit, const std::string& text) override {
    window_.form.UserSetsText(edit, text);
  }
  void Choose(Control comboBox, int index) override { window_.form.UserSelects(comboBox, index); }
  void Press(Control spinner, SpinnerPress press) override {
    window_.form.UserPressesSpinner(spinner, press);
  }
  void CloseLogWindow() override { window_.form.UserClosesLogWindow(); }
  void PressEnterOn(Control button) override { window_.form.UserClicks(button); }
  void PressKey(std::optional<Control> focused, Key key) override {
    window_.form.UserPressesKey(focused, key);
  }
  void PressLogKey(Key key) override { window_.form.UserPressesLogKey(key); }
  void ChooseUndoInLogMenu() override { window_.form.UndoLastRun(); }
  // Everything happens at once here.
  bool WaitUntil(const std::function<bool()>& done) override { return done(); }

  ControlState Shown(Control control) override {
    return window_.shown.shown[static_cast<std::size_t>(control)];
  }
  std::string ShownTitle() override { return window_.shown.Title(); }
  bool ShownLogWindow() override { return window_.shown.logWindowVisible; }
  std::string ShownLogText() override { return window_.shown.log; }
  std::string ShownLogTitle() override { return window_.shown.logTitle; }
  std::optional<Control> ShownFocus() override { return window_.shown.focus; }

 private:
  // The platform's own folder separators, as its front end gives them.
  Window window_{FormSettings{platform::PathSeparator() == '/' ? "/" : "\\/"}};
};

TEST(FormUserActionTable, TheMirrorFrontEndShowsWhatTheLogicHolds) {
  MirrorDriver driver;
  RunUserActionTable(driver);
}

}  // namespace
}  // namespace quindova::form::testing
