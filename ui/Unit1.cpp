#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <utility>

#include "ui/Dialogs.h"
#include "ui/FixedWindow.h"
#include "ui/LogView.h"
#include "ui/Unit2.h"
#include "ui/UpDownSpinner.h"
#include "ui_Unit1.h"

namespace quindova::ui {

namespace {

using form::Aspect;
using form::Control;
using form::Kind;

constexpr std::size_t IndexOf(Control control) { return static_cast<std::size_t>(control); }

// The case selector shows "no case changes in file name" while no item is chosen, and that
// text says what a run will do: draw it in the normal text colour, not the placeholder's grey
// that makes an enabled selector look disabled.
void ShowPlaceholderAsText(QComboBox& combo) {
  QPalette palette = combo.palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::PlaceholderText, palette.color(group, QPalette::ButtonText));
  }
  combo.setPalette(palette);
}

}  // namespace

TForm1::TForm1(TForm2& log, form::Dialogs& dialogs, QWidget* parent)
    : TForm1(log, dialogs, platform::SystemFileServices(), parent) {}

TForm1::TForm1(TForm2& log, form::Dialogs& dialogs, platform::FileServices& files, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Form1>()), form2_(log) {
  ui_->setupUi(this);
  // The items come after the form's placeholder text (the form description would add them
  // before it), so that no item is chosen until the user picks one.
  for (std::string_view item : form::kCaseItems) ui_->ComboBox1->addItem(FromBytes(item));
  // Styles give every push button the width of a word at least; "*.*" keeps to its short
  // caption, as the row was designed, with half a line height of room on either side.
  QPushButton& star = *ui_->Button2;
  star.setMaximumWidth(star.fontMetrics().horizontalAdvance(star.text()) +
                       star.fontMetrics().height());
  // Its larger font would make it taller than Browse and Apply beside it, and the row would
  // centre them lower; the three share one top edge and one height.
  star.setFixedHeight(ui_->Button1->sizeHint().height());
  ShowPlaceholderAsText(*ui_->ComboBox1);
  MakeFixedWindow(*this);

  FindWidgets();
  logic_ = std::make_unique<form::Form1Logic>(static_cast<form::FrontEnd&>(*this), dialogs, runner_,
                                              form::FormSettings{"/", &files});
  runner_.SetStopOnQuit([this] { logic_->StopRun(); });
  ShowAll();
  ReportChanges();

  NameForAssistiveTechnology();
  BindKeys();
  LogTitleChanged();
}

void TForm1::NameForAssistiveTechnology() {
  for (Control control : form::AllControls()) {
    const std::string_view name = form::AccessibleNameOf(control);
    if (!name.empty()) Widget(control).setAccessibleName(FromBytes(name));
    // The hint, where there is one, says more.
    if (!Widget(control).toolTip().isEmpty()) {
      Widget(control).setAccessibleDescription(Widget(control).toolTip());
    }
  }
  form2_.Memo1().setAccessibleName(QStringLiteral("Log"));
}

// Ctrl+Z and F5 anywhere in the main window (an edit field keeps its own Ctrl+Z), Ctrl+Z and
// F5 in the log window too, and the log's "Undo this run".
void TForm1::BindKeys() {
  auto* undo = new QShortcut(QKeySequence::Undo, this);
  connect(undo, &QShortcut::activated, this,
          [this] { logic_->UserPressesKey(FocusedControl(), form::Key::kUndo); });
  auto* preview = new QShortcut(QKeySequence(Qt::Key_F5), this);
  connect(preview, &QShortcut::activated, this,
          [this] { logic_->UserPressesKey(FocusedControl(), form::Key::kF5); });
  auto* logUndo = new QShortcut(QKeySequence::Undo, &form2_);
  connect(logUndo, &QShortcut::activated, this,
          [this] { logic_->UserPressesLogKey(form::Key::kUndo); });
  auto* logPreview = new QShortcut(QKeySequence(Qt::Key_F5), &form2_);
  connect(logPreview, &QShortcut::activated, this,
          [this] { logic_->UserPressesKey(std::nullopt, form::Key::kF5); });
  auto* undoItem = new QAction(QStringLiteral("Undo this run"), this);
  undoItem->setObjectName(QStringLiteral("UndoThisRun"));
  undoItem->setShortcut(QKeySequence::Undo);
  connect(undoItem, &QAction::triggered, this, [this] { logic_->UndoLastRun(); });
  form2_.Memo1().AddContextAction(undoItem);
}

std::optional<Control> TForm1::FocusedControl() const {
  const QWidget* focused = QApplication::focusWidget();
  for (Control control : form::AllControls()) {
    if (focused != nullptr && focused == &Widget(control)) return control;
  }
  return std::nullopt;
}

bool TForm1::KeyOnControl(Control control, const QKeyEvent& key) {
  // A field takes Ctrl+Z for itself before the window's shortcut sees it; the logic says
  // whether it is the field's typing to take back or the run.
  if (key.matches(QKeySequence::Undo) && form::KindOf(control) == Kind::kEdit) {
    return logic_->UserPressesKey(control, form::Key::kUndo);
  }
  if (key.modifiers() & ~Qt::KeypadModifier) return false;
  switch (key.key()) {
    case Qt::Key_Up:
      return logic_->UserPressesKey(control, form::Key::kUp);
    case Qt::Key_Down:
      return logic_->UserPressesKey(control, form::Key::kDown);
    case Qt::Key_PageUp:
      return logic_->UserPressesKey(control, form::Key::kPageUp);
    case Qt::Key_PageDown:
      return logic_->UserPressesKey(control, form::Key::kPageDown);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses the focused button, as Space does.
      if (auto* button = qobject_cast<QPushButton*>(&Widget(control))) {
        button->click();
        return true;
      }
      return false;
    default:
      return false;
  }
}

TForm1::~TForm1() = default;

QWidget& TForm1::Widget(Control control) const { return *widgets_.at(IndexOf(control)); }

void TForm1::FindWidgets() {
  for (Control control : form::AllControls()) {
    QWidget* widget = findChild<QWidget*>(FromBytes(form::NameOf(control)));
    Q_ASSERT(widget);
    widgets_[IndexOf(control)] = widget;
  }
}

void TForm1::LoadProfileFrom(const QString& path) { logic_->LoadProfileFrom(FileNameBytes(path)); }

void TForm1::StartWith(const QString& argument) { logic_->StartWith(FileNameBytes(argument)); }

void TForm1::apply() {
  TakeLabelText();
  logic_->apply();
}

// StaticText6 has no change signal; Apply is the one handler that reads its text.
void TForm1::TakeLabelText() {
  logic_->SetText(Control::StaticText6, ToBytes(ui_->StaticText6->text()));
}

// What happens to a widget, by the user or by code, happens to its control in the logic,
// with the events the toolkit fires for it: a changed tick runs the box's OnClick, a changed
// text the field's OnChange. A widget that changes to show the logic's state reports
// nothing.
void TForm1::ReportChanges() {
  for (Control control : form::AllControls()) {
    QWidget* widget = &Widget(control);
    widget->installEventFilter(this);
    switch (form::KindOf(control)) {
      case Kind::kCheckBox:
        connect(static_cast<QCheckBox*>(widget), &QCheckBox::toggled, this,
                [this, control](bool ticked) {
                  if (!showing_) logic_->SetTicked(control, ticked);
                });
        break;
      case Kind::kEdit:
        connect(static_cast<QLineEdit*>(widget), &QLineEdit::textChanged, this,
                [this, control](const QString& text) {
                  if (!showing_) logic_->SetText(control, ToBytes(text));
                });
        break;
      case Kind::kComboBox:
        connect(static_cast<QComboBox*>(widget), &QComboBox::currentIndexChanged, this,
                [this](int index) {
                  if (!showing_) logic_->SetSelectedIndex(index);
                });
        break;
      case Kind::kUpDown: {
        auto* spinner = static_cast<UpDownSpinner*>(widget);
        connect(spinner, &UpDownSpinner::valueChanged, this, [this, control](int position) {
          if (!showing_) logic_->SetPosition(control, position);
        });
        // The spinner has made the press's step already and reported it above.
        connect(spinner, &UpDownSpinner::mouseDown, this, [this, control] {
          logic_->UserPressesSpinner(control, form::SpinnerPress::kNoStep);
        });
        break;
      }
      case Kind::kButton:
        connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this, [this, control] {
          if (control == Control::Button3) TakeLabelText();
          logic_->UserClicks(control);
        });
        break;
      case Kind::kLabel:
        break;
    }
  }
  form2_.installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &form2_) {
    // Closing the log window only hides it; so does Escape there.
    if (event->type() == QEvent::Close) logic_->UserClosesLogWindow();
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      return logic_->UserPressesLogKey(form::Key::kEscape);
    }
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    for (Control control : form::AllControls()) {
      if (&Widget(control) == watched) {
        return KeyOnControl(control, *static_cast<QKeyEvent*>(event));
      }
    }
  }
  if (event->type() == QEvent::EnabledChange && !showing_) {
    for (Control control : form::AllControls()) {
      QWidget& widget = Widget(control);
      if (&widget == watched) {
        logic_->SetEnabled(control, !widget.testAttribute(Qt::WA_ForceDisabled));
      }
    }
  }
  return false;
}

void TForm1::ShowAll() {
  for (Control control : form::AllControls()) {
    if (auto* field = qobject_cast<QLineEdit*>(&Widget(control))) {
      field->setReadOnly(logic_->State(control).readOnly);
    }
    Show(control, Aspect::kEnabled);
    Show(control, Aspect::kVisible);
    switch (form::KindOf(control)) {
      case Kind::kCheckBox:
        Show(control, Aspect::kTicked);
        break;
      case Kind::kEdit:
      case Kind::kLabel:
        Show(control, Aspect::kText);
        break;
      case Kind::kComboBox:
        Show(control, Aspect::kSelectedIndex);
        break;
      case Kind::kUpDown:
        Show(control, Aspect::kPosition);
        break;
      case Kind::kButton:
        break;
    }
  }
  TitleChanged();
}

void TForm1::Show(Control control, Aspect aspect) {
  const form::ControlState& state = logic_->State(control);
  QWidget& widget = Widget(control);
  const bool wasShowing = std::exchange(showing_, true);
  switch (aspect) {
    case Aspect::kEnabled:
      widget.setEnabled(state.enabled);
      break;
    case Aspect::kVisible:
      if (widget.isHidden() == state.visible) widget.setVisible(state.visible);
      break;
    case Aspect::kTicked:
      static_cast<QCheckBox&>(widget).setChecked(state.ticked);
      break;
    case Aspect::kText: {
      const QString text = FromBytes(state.text);
      if (auto* field = qobject_cast<QLineEdit*>(&widget)) {
        // Unchanged, the text stays untouched: a user typing keeps the cursor where it is.
        if (field->text() != text) field->setText(text);
      } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
        label->setText(text);
      }
      break;
    }
    case Aspect::kSelectedIndex:
      static_cast<QComboBox&>(widget).setCurrentIndex(state.selectedIndex);
      break;
    case Aspect::kPosition:
      static_cast<UpDownSpinner&>(widget).setValue(state.position);
      break;
  }
  showing_ = wasShowing;
}

void TForm1::ControlChanged(Control control, Aspect aspect) { Show(control, aspect); }

void TForm1::TitleChanged() { setWindowTitle(FromBytes(logic_->Title())); }

void TForm1::RunningChanged() {
  for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(&form2_)}) {
    if (logic_->Running()) {
      window->setCursor(Qt::BusyCursor);
    } else {
      window->unsetCursor();
    }
  }
}

void TForm1::LogChanged() { form2_.Memo1().SetLog(logic_->Log()); }

void TForm1::LogRefreshed() { form2_.Memo1().RefreshLog(logic_->Log()); }

void TForm1::LogGrew() { form2_.Memo1().LogGrew(); }

void TForm1::LogLineSelected() {
  if (const std::optional<std::size_t> line = logic_->SelectedLogLine()) {
    LogView& memo = form2_.Memo1();
    memo.SetSelection(memo.LineStart(*line), memo.LineEnd(*line));
  }
}

void TForm1::LogTitleChanged() { form2_.setWindowTitle(FromBytes(logic_->LogTitle())); }

void TForm1::LogWindowChanged() {
  const bool wasShowing = std::exchange(showing_, true);
  form2_.setVisible(logic_->LogWindowVisible());
  showing_ = wasShowing;
}

void TForm1::CloseMainWindow() { close(); }

void TForm1::FieldsCommitted() {
  const bool wasShowing = std::exchange(showing_, true);
  for (Control control : form::AllControls()) {
    // Setting a field's text starts its undo history afresh; the same text changes nothing.
    if (auto* field = qobject_cast<QLineEdit*>(&Widget(control))) field->setText(field->text());
  }
  showing_ = wasShowing;
}

void TForm1::MoveFocus(Control control) { Widget(control).setFocus(Qt::OtherFocusReason); }

void TForm1::closeEvent(QCloseEvent* event) {
  // During a run the logic asks whether to stop; the window closes once the run has ended.
  if (logic_->UserClosesMainWindow()) return QWidget::closeEvent(event);
  event->ignore();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape &&
      logic_->UserPressesKey(FocusedControl(), form::Key::kEscape)) {
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quindova::ui
