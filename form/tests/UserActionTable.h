#pragma once
// One table of a user's actions on the main window, run against a real front end: after
// every action, what the front end's controls show must agree with the window logic. Each
// front end brings a small driver that makes the actions on its own widgets and reads back
// what they show.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "form/Form1Logic.h"
#include "form/tests/FormFixture.h"

namespace quindova::form::testing {

class FrontEndDriver {
 public:
  virtual ~FrontEndDriver() = default;

  // The logic the front end shows, and the dialogs it was given: the table puts the user's
  // answers into them before the action that opens one.
  virtual Form1Logic& Logic() = 0;
  virtual ScriptedDialogs& Dialogs() = 0;

  // The user's actions, made as the user makes them on the front end's own controls. Each
  // returns when the front end has handled it, a run it starts included.
  virtual void Click(Control control) = 0;        // a button, or a check box (its tick flips)
  virtual void PressEnterOn(Control button) = 0;  // the keyboard's press of a focused button
  virtual void Type(Control edit, const std::string& text) = 0;  // replaces the text
  virtual void Choose(Control comboBox, int index) = 0;          // picks an item
  virtual void Press(Control spinner, SpinnerPress press) = 0;
  virtual void CloseLogWindow() = 0;
  // A key pressed in the main window with `focused` holding the keyboard (none: a control
  // that is none of the logic's, such as a caption), as the user presses it there.
  virtual void PressKey(std::optional<Control> focused, Key key) = 0;
  // A key pressed in the log window.
  virtual void PressLogKey(Key key) = 0;
  // "Undo this run" chosen in the log's context menu, opened from the keyboard.
  virtual void ChooseUndoInLogMenu() = 0;
  // Lets the window thread handle its events until `done` holds; false when it never does.
  virtual bool WaitUntil(const std::function<bool()>& done) = 0;

  // What the front end shows. Shown fills, besides `enabled` and `visible`, only the fields
  // of the control's kind: the tick, the text, the chosen index, the position.
  virtual ControlState Shown(Control control) = 0;
  virtual std::string ShownTitle() = 0;
  virtual bool ShownLogWindow() = 0;
  virtual std::string ShownLogText() = 0;  // the log window's lines joined by "\n"
  virtual std::string ShownLogTitle() = 0;
  // The control of the main window that has the keyboard there, or gets it back when the user
  // returns to that window; none for a control that is none of the logic's.
  virtual std::optional<Control> ShownFocus() = 0;
};

// Runs the table on the front end that `driver` drives, fresh from start-up, on real
// temporary folders; a test failure for every disagreement and every action that did not
// have its effect.
void RunUserActionTable(FrontEndDriver& driver);

}  // namespace quindova::form::testing
