#pragma once
// The main window: the pattern field, the option controls, and every handler of the program.

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/FileServices.h"
#include "profile/Profile.h"
#include "run/BackgroundRun.h"
#include "run/RunOptions.h"
#include "ui/Dialogs.h"

class QCheckBox;

namespace Ui {
class Form1;
}

namespace quindova::ui {

class TForm2;

// The main window's title while a run goes on: "Quindova – 12,345 entries".
QString RunProgressTitle(std::uint64_t entries);

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The main window; runs show their lines in `log`, and `dialogs` asks the user for files
  // and questions. Runs act on `files`.
  TForm1(TForm2& log, Dialogs& dialogs, platform::FileServices& files, QWidget* parent = nullptr);
  // The same on the platform's real file services.
  TForm1(TForm2& log, Dialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // The options of a run as the controls now stand; changes no control.
  run::RunOptions ReadRunOptions() const;

  // Loads the profile at `path` as LoadProfile does once its dialog has given that path,
  // failure notice included.
  void LoadProfileFrom(const QString& path);

 public slots:
  // Enables Apply exactly while the pattern field holds text.
  void checkFileNameLength();
  // Performs a run on the current options, journaled ahead, and shows its log.
  void apply();
  // Takes back the last run not yet undone, after asking, and shows the undo's lines.
  void UndoLastRun();

  // The rules tying controls' enabled states to the governing boxes' ticks.
  void ModifyAttrCheck();
  void ModifyNameCheck();
  void cutfirstCheck();
  void cutlastCheck();

  // Fills the pattern field with a file chosen in a dialog.
  void browse();
  // Turns the pattern into "every file of its folder".
  void Button2Click();
  // Copy the spinners' positions into the cut count fields.
  void changeCut();
  void changeCut2();

  // Read the option controls from, or write them to, a profile file chosen in a dialog.
  void LoadProfile();
  void SaveProfile();

 protected:
  // While a run goes on, closing the window or pressing Escape offers to stop it.
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct RunOutcome {
    bool matched = false;
    run::ShownLog log;
    run::RunResult result;
  };

  std::optional<QString> AskFileName(const FileDialog& dialog);
  void DisableForRun();
  RunOutcome RunWhileWindowsAnswer(const run::RunOptions& options, run::JournalWriter* journal);
  void ShowRunProgress(std::uint64_t entries);
  bool AskToStopRun();
  void RestoreAfterRun();
  std::array<QCheckBox*, profile::kFlagCount> ProfileBoxes() const;
  profile::Profile ProfileFromControls() const;
  void PutIntoControls(const profile::Profile& loaded);

  std::unique_ptr<Ui::Form1> ui_;
  TForm2& form2_;
  Dialogs& dialogs_;
  platform::FileServices& files_;
  run::WalkJobs jobs_;                       // how many folders a run treats at once
  run::BackgroundRun* activeRun_ = nullptr;  // the run going on, if any
  bool askingToStop_ = false;
  bool closeAfterRun_ = false;  // the user chose to close the window during the run

  FileDialog OpenDialog1;  // Browse
  FileDialog OpenDialog2;  // Load profile
  FileDialog SaveDialog1;  // Save profile
  // Once a profile action has run, dialogs without an initial folder of their own start in
  // the process's current folder.
  bool startInCurrentFolder_ = false;
};

}  // namespace quindova::ui
