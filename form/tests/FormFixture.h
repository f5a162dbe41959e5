#pragma once
// The window logic with no window: the user's answers to its dialogs given in advance, and a
// front end that shows only what it was told, so that every test also checks that each change
// of state reached the front end.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "form/Form1Logic.h"
#include "form/ThreadRunner.h"

namespace quindova::form {

// Shows a control's state as its fields in test failures.
inline void PrintTo(const ControlState& s, std::ostream* out) {
  *out << "{enabled " << s.enabled << ", visible " << s.visible << ", readOnly " << s.readOnly
       << ", ticked " << s.ticked << ", text \"" << s.text << "\", index " << s.selectedIndex
       << ", position " << s.position << " in " << s.minimum << ".." << s.maximum << "}";
}

}  // namespace quindova::form

namespace quindova::form::testing {

using enum Control;

// Answers dialogs from queues and records every question and failure notice.
class ScriptedDialogs final : public Dialogs {
 public:
  std::deque<std::optional<std::string>> answers;  // one per expected file dialog; none = cancel
  std::vector<FileDialog> asked;
  std::vector<std::string> failures;
  std::deque<bool> yesNo;  // one per expected question
  std::vector<std::string> questions;
  // Runs while a question is open, as a modal loop would run the window thread's tasks.
  std::function<void()> whileAsking;
  // How often the logic closed an open question itself.
  int questionsClosed = 0;
  // Set by whileAsking: the program is told to end while the question is open, which cuts it
  // short without an answer.
  bool cutShort = false;

  std::optional<std::string> AskFileName(const FileDialog& dialog) override {
    asked.push_back(dialog);
    if (answers.empty()) {
      ADD_FAILURE() << "a file dialog opened that the test did not expect";
      return std::nullopt;
    }
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }

  void ShowFailure(const std::string& text) override { failures.push_back(text); }
  void CloseQuestion() override { ++questionsClosed; }

  bool AskYesNo(const std::string& question, bool ifCutShort) override {
    questions.push_back(question);
    const int closedBefore = questionsClosed;
    if (whileAsking) whileAsking();
    // Closed by the logic while open: the user never answered.
    if (questionsClosed != closedBefore) return false;
    if (std::exchange(cutShort, false)) return ifCutShort;
    if (yesNo.empty()) {
      ADD_FAILURE() << "a question that the test did not expect: " << question;
      return false;
    }
    const bool answer = yesNo.front();
    yesNo.pop_front();
    return answer;
  }
};

// A front end that copies into its own state only the aspect it is told of.
class MirrorFrontEnd final : public FrontEnd {
 public:
  MirrorFrontEnd() {
    for (Control control : AllControls())
      shown[static_cast<std::size_t>(control)] = InitialState(control);
  }

  void Attach(const Form1Logic& logic) { logic_ = &logic; }

  void ControlChanged(Control control, Aspect aspect) override {
    const ControlState& from = logic_->State(control);
    ControlState& to = shown[static_cast<std::size_t>(control)];
    switch (aspect) {
      case Aspect::kEnabled:
        to.enabled = from.enabled;
        break;
      case Aspect::kVisible:
        to.visible = from.visible;
        break;
      case Aspect::kTicked:
        to.ticked = from.ticked;
        break;
      case Aspect::kText:
        to.text = from.text;
        break;
      case Aspect::kSelectedIndex:
        to.selectedIndex = from.selectedIndex;
        break;
      case Aspect::kPosition:
        to.position = from.position;
        break;
    }
    changes.emplace_back(control, aspect);
  }
  void TitleChanged() override { titles.push_back(logic_->Title()); }
  void RunningChanged() override { running = logic_->Running(); }
  void LogChanged() override { log = logic_->LogText(); }
  void LogWindowChanged() override { logWindowVisible = logic_->LogWindowVisible(); }
  void LogTitleChanged() override { logTitle = logic_->LogTitle(); }
  void CloseMainWindow() override { ++closeRequests; }
  void FieldsCommitted() override { ++fieldCommits; }
  void LogLineSelected() override { selectedLine = logic_->SelectedLogLine(); }
  void MoveFocus(Control control) override { focus = control; }

  // The controls whose shown state differs from the logic's, by name.
  std::vector<std::string> Disagreeing() const {
    std::vector<std::string> names;
    for (Control control : AllControls()) {
      if (shown[static_cast<std::size_t>(control)] != logic_->State(control)) {
        names.emplace_back(NameOf(control));
      }
    }
    if (Title() != logic_->Title()) names.emplace_back("title");
    if (running != logic_->Running()) names.emplace_back("running");
    if (log != logic_->LogText()) names.emplace_back("log");
    if (logWindowVisible != logic_->LogWindowVisible()) names.emplace_back("log window");
    if (logTitle != logic_->LogTitle()) names.emplace_back("log window's title");
    return names;
  }

  std::string Title() const { return titles.empty() ? "Quindova" : titles.back(); }

  std::array<ControlState, kControlCount> shown;
  std::vector<std::pair<Control, Aspect>> changes;
  std::vector<std::string> titles;
  bool running = false;
  std::string log;
  bool logWindowVisible = false;
  std::string logTitle = "Quindova";
  int closeRequests = 0;
  int fieldCommits = 0;
  std::optional<std::size_t> selectedLine;
  std::optional<Control> focus;

 private:
  const Form1Logic* logic_ = nullptr;
};

// The logic's own worker thread, with the window thread's tasks kept in a queue that the
// test drains, as a window's event loop would.
class QueueRunner final : public ThreadRunner {
 public:
  ~QueueRunner() override { Join(); }

  void Post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
  }

  // Runs the window thread's tasks, in order, until `done` holds.
  void RunUntil(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

// One main window's logic, fresh from start-up, with its dialogs, front end and runner. On
// destruction it checks that the front end shows what the logic holds.
template <typename RunnerType = SynchronousRunner>
struct BasicWindow {
  explicit BasicWindow(FormSettings settings = {})
      : form(shown, dialogs, runner, std::move(settings)) {
    shown.Attach(form);
  }
  ~BasicWindow() {
    EXPECT_EQ(shown.Disagreeing(), std::vector<std::string>{})
        << "the front end was not told of every change";
  }

  // A click on a box as the user makes it: the tick flips.
  void Click(Control control) {
    if (KindOf(control) == Kind::kCheckBox) {
      form.UserSetsTick(control, !form.Ticked(control));
    } else {
      form.UserClicks(control);
    }
  }
  void Click(std::initializer_list<Control> controls) {
    for (Control control : controls) Click(control);
  }

  // The names of `controls` that are enabled, in the order given.
  std::vector<std::string> EnabledAmong(const std::vector<Control>& controls) const {
    std::vector<std::string> names;
    for (Control control : controls) {
      if (form.Enabled(control)) names.emplace_back(NameOf(control));
    }
    return names;
  }

  ScriptedDialogs dialogs;
  MirrorFrontEnd shown;
  RunnerType runner;
  Form1Logic form;
};

using Window = BasicWindow<>;

// The names of `controls`, in the order given.
inline std::vector<std::string> Names(const std::vector<Control>& controls) {
  std::vector<std::string> names;
  for (Control control : controls) names.emplace_back(NameOf(control));
  return names;
}

// The lines of a log text; none for an empty one.
inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::vector<Control> operator+(std::vector<Control> a, const std::vector<Control>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline const std::vector<Control> kAttributeBoxes = {CheckBox1, CheckBox2, CheckBox3,
                                                     CheckBox4, CheckBox5, CheckBox6,
                                                     CheckBox7, CheckBox8, CheckBox9};
inline const std::vector<Control> kNameControls = {CheckBox13, CheckBox14, CheckBox15, CheckBox16,
                                                   CheckBox17, CheckBox19, Edit2,      Edit3,
                                                   Edit4,      ComboBox1};
inline const std::vector<Control> kCutControls = {Edit5, UpDown1, Edit7, UpDown2};

// Every control whose enabled state some rule, run or load sets, in one fixed order.
inline const std::vector<Control> kRuledControls = {
    CheckBox1,  CheckBox2,  CheckBox3,  CheckBox4,  CheckBox5,  CheckBox6,  CheckBox7,
    CheckBox8,  CheckBox9,  CheckBox10, CheckBox12, CheckBox13, CheckBox14, CheckBox15,
    CheckBox16, CheckBox17, CheckBox18, CheckBox19, Edit1,      Edit2,      Edit3,
    Edit4,      Edit5,      Edit6,      Edit7,      ComboBox1,  UpDown1,    UpDown2,
    Button1,    Button2,    Button3,    Button4,    Button5};

// `controls` in the order of kRuledControls.
inline std::vector<Control> InRuledOrder(std::vector<Control> controls) {
  const auto rank = [](Control c) {
    return std::find(kRuledControls.begin(), kRuledControls.end(), c) - kRuledControls.begin();
  };
  std::sort(controls.begin(), controls.end(),
            [&](Control a, Control b) { return rank(a) < rank(b); });
  return controls;
}

}  // namespace quindova::form::testing
