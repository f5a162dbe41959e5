#pragma once
// The main window: the pattern field, the option controls and the five buttons, shown from
// the window logic's state. Every rule and handler is the logic's; the widgets show what it
// holds and report what happens to them.

#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "form/Dialogs.h"
#include "form/Form1Logic.h"
#include "form/FrontEnd.h"
#include "platform/FileServices.h"
#include "run/RunOptions.h"
#include "ui/QtRunner.h"

namespace Ui {
class Form1;
}

namespace quindova::ui {

class TForm2;

class TForm1 : public QWidget, private form::FrontEnd {
  Q_OBJECT

 public:
  // The main window; runs show their lines in `log`, and `dialogs` asks the user for files
  // and questions. Runs act on `files`.
  TForm1(TForm2& log, form::Dialogs& dialogs, platform::FileServices& files,
         QWidget* parent = nullptr);
  // The same on the platform's real file services.
  TForm1(TForm2& log, form::Dialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // The logic this window shows.
  form::Form1Logic& Logic() { return *logic_; }
  const form::Form1Logic& Logic() const { return *logic_; }
  // The widget that shows `control`.
  QWidget& Widget(form::Control control) const;

  // The options of a run as the controls now stand; changes no control.
  run::RunOptions ReadRunOptions() const { return logic_->ReadRunOptions(); }

  // Loads the profile at `path` as LoadProfile does once its dialog has given that path,
  // failure notice included.
  void LoadProfileFrom(const QString& path);
  // What the program was started on: a folder starts the pattern "FOLDER/*.*" as if typed;
  // anything else is loaded as a profile.
  void StartWith(const QString& argument);

 public slots:
  // Apply's handler, as Apply's click runs it; returns when the run is over.
  void apply();

 protected:
  // While a run goes on, closing the window or pressing Escape offers to stop it.
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // form::FrontEnd
  void ControlChanged(form::Control control, form::Aspect aspect) override;
  void TitleChanged() override;
  void RunningChanged() override;
  void LogChanged() override;
  void LogRefreshed() override;
  void LogGrew() override;
  void LogTitleChanged() override;
  void LogLineSelected() override;
  void LogWindowChanged() override;
  void CloseMainWindow() override;
  void FieldsCommitted() override;
  void MoveFocus(form::Control control) override;

  void FindWidgets();
  void ReportChanges();
  void Show(form::Control control, form::Aspect aspect);
  void ShowAll();
  void TakeLabelText();
  void BindKeys();
  void NameForAssistiveTechnology();
  // The logic's control that has the keyboard, if any has.
  std::optional<form::Control> FocusedControl() const;
  // A key on `control`'s widget that means something to the logic; true when it was used.
  bool KeyOnControl(form::Control control, const QKeyEvent& key);

  std::unique_ptr<Ui::Form1> ui_;
  TForm2& form2_;
  std::array<QWidget*, form::kControlCount> widgets_{};
  QtRunner runner_;
  std::unique_ptr<form::Form1Logic> logic_;
  // Set while a widget is being changed to show the logic's state: what the widget then
  // reports is the logic's own change coming back.
  bool showing_ = false;
};

}  // namespace quindova::ui
