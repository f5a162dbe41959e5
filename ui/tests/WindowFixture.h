#pragma once
// A main window and its log window on the offscreen platform, with the user's answers to the
// file dialogs given in advance, and small helpers to reach and click the real controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <deque>
#include <optional>
#include <ostream>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/LogView.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/UpDownSpinner.h"

// Shows texts as texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quindova::ui::testing {

// The one application object of the test program, made before the first window.
inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

// The logic's dialogs as Qt's would take them.
using FileDialog = form::FileDialog;

// Answers file dialogs and yes/no questions from queues and records every question and
// failure notice, in the texts Qt's dialogs would show.
class ScriptedDialogs final : public form::Dialogs {
 public:
  std::deque<std::optional<QString>> answers;  // one per expected dialog; none = cancel
  std::vector<QtFileDialog> asked;
  QStringList failures;
  std::deque<bool> yesNoAnswers;  // one per expected question
  QStringList questions;

  std::optional<std::string> AskFileName(const FileDialog& dialog) override {
    asked.push_back(ToQt(dialog));
    if (answers.empty()) {
      ADD_FAILURE() << "a file dialog opened that the test did not expect";
      return std::nullopt;
    }
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    if (!answer) return std::nullopt;
    return FileNameBytes(*answer);
  }

  void ShowFailure(const std::string& text) override { failures << FromBytes(text); }

  bool AskYesNo(const std::string& question, bool /*ifCutShort*/) override {
    questions << FromBytes(question);
    if (yesNoAnswers.empty()) {
      ADD_FAILURE() << "a question was asked that the test did not expect";
      return false;
    }
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }
};

// The control of `window` named `name`; a test failure when there is none.
template <typename Control = QWidget>
Control* FindIn(const QWidget& window, const QString& name) {
  auto* control = window.findChild<Control*>(name);
  EXPECT_NE(control, nullptr) << name.toStdString();
  return control;
}
inline QCheckBox* BoxIn(const QWidget& window, int number) {
  return FindIn<QCheckBox>(window, QStringLiteral("CheckBox%1").arg(number));
}

// Names of the controls of `window` among `names` that are enabled, in the order given.
inline QStringList EnabledIn(const QWidget& window, const QStringList& names) {
  QStringList enabled;
  for (const QString& name : names) {
    if (FindIn(window, name)->isEnabled()) enabled << name;
  }
  return enabled;
}

// A main window of its own, fresh from start-up, for each row of a table of cases.
struct FreshWindow {
  ScriptedDialogs dialogs;
  TForm2 log;
  TForm1 window{log, dialogs};

  FreshWindow() { window.show(); }
};

// A left click on `control` as the user makes it: on a check box's square, in the middle of
// anything else.
inline void ClickAsUser(QWidget* control) {
  QPoint point = control->rect().center();
  if (qobject_cast<QCheckBox*>(control)) point.setX(6);
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, point);
}

struct ApplicationFirst {
  ApplicationFirst() { Application(); }
};

class WindowTest : public ::testing::Test, private ApplicationFirst {
 protected:
  WindowTest() { form1.show(); }

  template <typename Control = QWidget>
  Control* Find(const QString& name) const {
    return FindIn<Control>(form1, name);
  }
  QCheckBox* Box(int number) const { return BoxIn(form1, number); }
  QLineEdit* Edit(int number) const {
    return Find<QLineEdit>(QStringLiteral("Edit%1").arg(number));
  }
  QPushButton* Button(int number) const {
    return Find<QPushButton>(QStringLiteral("Button%1").arg(number));
  }
  UpDownSpinner* Spinner(int number) const {
    return Find<UpDownSpinner>(QStringLiteral("UpDown%1").arg(number));
  }
  QComboBox* CaseSelector() const { return Find<QComboBox>(QStringLiteral("ComboBox1")); }
  LogView& Log() const { return form2.Memo1(); }

  static void Click(QWidget* control) { ClickAsUser(control); }

  // Replaces the pattern field's text by typing, as the user does.
  void TypePattern(const QString& text) const {
    QLineEdit* field = Edit(1);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }

  // Names of the given controls that are enabled, in the order given.
  QStringList EnabledAmong(const QStringList& names) const { return EnabledIn(form1, names); }

  ScriptedDialogs dialogs;
  TForm2 form2;
  TForm1 form1{form2, dialogs};
};

// Every control whose enabled state some rule, run or load sets.
inline const QStringList& RuledControls() {
  static const QStringList names = {
      "CheckBox1",  "CheckBox2",  "CheckBox3",  "CheckBox4",  "CheckBox5",  "CheckBox6",
      "CheckBox7",  "CheckBox8",  "CheckBox9",  "CheckBox10", "CheckBox12", "CheckBox13",
      "CheckBox14", "CheckBox15", "CheckBox16", "CheckBox17", "CheckBox18", "CheckBox19",
      "Edit1",      "Edit2",      "Edit3",      "Edit4",      "Edit5",      "Edit6",
      "Edit7",      "ComboBox1",  "UpDown1",    "UpDown2",    "Button1",    "Button2",
      "Button3",    "Button4",    "Button5"};
  return names;
}

}  // namespace quindova::ui::testing
