// The table of user actions on the real Qt windows, offscreen: the user's clicks, keys and
// presses go to the widgets, and after each the widgets show what the window logic holds.

#include <QMenu>
#include <QTimer>

#include "form/tests/UserActionTable.h"
#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

using form::Control;
using form::SpinnerPress;

// Steps of the shared user action table are turned into real Qt input, and the widgets' state is
// read back for comparison with the window logic. The action methods look up a widget by its
// Control and send clicks or keys to it, and the Shown methods report what that widget or window
// displays. Logic and Dialogs give the table access to the logic and the scripted answers behind
// the same window. ApplicationFirst is a base class because bases are built before members, and so
// before the windows.
class QtDriver final : public form::testing::FrontEndDriver, private ApplicationFirst {
 public:
  QtDriver() { window_.show(); }

  form::Form1Logic& Logic() override { return window_.Logic(); }
  form::testing::ScriptedDialogs& Dialogs() override { return dialogs_; }

  void Click(Control control) override { ClickAsUser(&window_.Widget(control)); }

  void Type(Control edit, const std::string& text) override {
    auto& field = static_cast<QLineEdit&>(window_.Widget(edit));
    field.setFocus();
    // Selecting all and pressing Delete clears the old text by keys, so an empty new text leaves
    // the field empty.
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClicks(&field, FromBytes(text));
  }

  // The index must name an existing item, because the loops run until the selection reaches it.
  // From -1, choosing 2 takes three Down presses.
  void Choose(Control comboBox, int index) override {
    // By the keyboard, one item at a time, as a user can.
    auto& combo = static_cast<QComboBox&>(window_.Widget(comboBox));
    combo.setFocus();
    while (combo.currentIndex() < index) QTest::keyClick(&combo, Qt::Key_Down);
    while (combo.currentIndex() > index) QTest::keyClick(&combo, Qt::Key_Up);
  }

  void Press(Control spinner, SpinnerPress press) override {
    auto& arrows = static_cast<UpDownSpinner&>(window_.Widget(spinner));
    const int x = arrows.width() / 2;
    switch (press) {
      case SpinnerPress::kUp:
        QTest::mouseClick(&arrows, Qt::LeftButton, Qt::NoModifier, QPoint(x, arrows.height() / 4));
        break;
      case SpinnerPress::kDown:
        QTest::mouseClick(&arrows, Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, arrows.height() * 3 / 4));
        break;
      case SpinnerPress::kNoStep:
        // The right button presses the spinner without moving its value, so the point does not
        // need to hit an arrow.
        QTest::mouseClick(&arrows, Qt::RightButton, Qt::NoModifier, arrows.rect().center());
        break;
    }
  }

  void CloseLogWindow() override { log_.close(); }

  void PressEnterOn(Control button) override {
    QWidget& widget = window_.Widget(button);
    widget.setFocus();
    QTest::keyClick(&widget, Qt::Key_Return);
  }

  // The key goes to the focused widget of the active window, as the keyboard sends it, so
  // that the windows' shortcuts see it too.
  void PressKey(std::optional<Control> focused, form::Key key) override {
    // Shortcuts of a window act only while it is active, so activation comes before the focus and
    // the key.
    Activate(window_);
    // Without a named control the window itself receives the key.
    QWidget* target = focused ? &window_.Widget(*focused) : &window_;
    target->setFocus();
    Send(target, key);
  }
  void PressLogKey(form::Key key) override {
    Activate(log_);
    log_.Memo1().setFocus();
    Send(&log_.Memo1(), key);
  }

  void ChooseUndoInLogMenu() override {
    Activate(log_);
    log_.Memo1().setFocus();
    bool chosen = false;
    // The timer is set before the menu is opened, so that it can fire while the menu is up and
    // pick the item there.
    QTimer::singleShot(0, [&chosen] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* item : menu->actions()) {
        if (item->text() != "Undo this run") continue;
        menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
      }
    });
    QTest::keyClick(&log_.Memo1(), Qt::Key_F10, Qt::ShiftModifier);
    // Fails both when no menu opened and when the menu lacks the item, as either leaves the flag
    // false.
    EXPECT_TRUE(chosen) << "Shift+F10 opened no menu with \"Undo this run\"";
  }

  bool WaitUntil(const std::function<bool()>& done) override {
    // Events are processed while waiting, for at most ten seconds, and the result is false if the
    // condition still does not hold.
    return QTest::qWaitFor(done, 10000);
  }

  form::ControlState Shown(Control control) override {
    QWidget& widget = window_.Widget(control);
    // Members that do not apply to the widget's type keep their initial values, since each cast
    // below gives null for other types.
    form::ControlState shown;
    shown.enabled = widget.isEnabled();
    // The control's own hidden state is read, so the answer does not depend on whether its window
    // is shown.
    shown.visible = !widget.isHidden();
    if (auto* box = qobject_cast<QCheckBox*>(&widget)) shown.ticked = box->isChecked();
    if (auto* field = qobject_cast<QLineEdit*>(&widget)) shown.text = ToBytes(field->text());
    if (auto* label = qobject_cast<QLabel*>(&widget)) shown.text = ToBytes(label->text());
    if (auto* combo = qobject_cast<QComboBox*>(&widget))
      shown.selectedIndex = combo->currentIndex();
    if (auto* arrows = qobject_cast<UpDownSpinner*>(&widget)) shown.position = arrows->value();
    return shown;
  }
  std::string ShownTitle() override { return ToBytes(window_.windowTitle()); }
  bool ShownLogWindow() override { return log_.isVisible(); }
  std::string ShownLogText() override { return ToBytes(log_.Memo1().toPlainText()); }
  std::string ShownLogTitle() override { return ToBytes(log_.windowTitle()); }
  std::optional<Control> ShownFocus() override {
    // The window remembers its focus widget even while another window is active, so this also
    // works after keys sent to the log window.
    const QWidget* focused = window_.focusWidget();
    for (Control control : form::AllControls()) {
      if (&window_.Widget(control) == focused) return control;
    }
    // Reached when nothing has the focus or when it lies on a widget that is no Control.
    return std::nullopt;
  }

 private:
  static void Activate(QWidget& window) {
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  static void Send(QWidget* target, form::Key key) {
    switch (key) {
      case form::Key::kUp:
        return QTest::keyClick(target, Qt::Key_Up);
      case form::Key::kDown:
        return QTest::keyClick(target, Qt::Key_Down);
      case form::Key::kPageUp:
        return QTest::keyClick(target, Qt::Key_PageUp);
      case form::Key::kPageDown:
        return QTest::keyClick(target, Qt::Key_PageDown);
      case form::Key::kEscape:
        return QTest::keyClick(target, Qt::Key_Escape);
      case form::Key::kF5:
        return QTest::keyClick(target, Qt::Key_F5);
      case form::Key::kUndo:
        // Undo is the one key here sent with a modifier, as Ctrl+Z.
        return QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    }
  }

  form::testing::ScriptedDialogs dialogs_;
  TForm2 log_;
  // Built from the two members above, so it must be declared after them; it is also destroyed
  // before them.
  TForm1 window_{log_, dialogs_};
};

TEST(UserActionTable, TheQtWindowsShowWhatTheLogicHolds) {
  // One driver, and so one pair of windows, serves the whole call.
  QtDriver driver;
  form::testing::RunUserActionTable(driver);
}

}  // namespace
}  // namespace quindova::ui::testing
