#pragma once
// The main window's logic without a toolkit: the state of its controls, the events that the
// toolkit would fire (a box's OnClick after every change of its tick, by the user or by
// code; an edit's OnChange after every change of its text; a spinner's OnMouseDown after the
// step of its press), every handler, Apply with its run off the window thread, and the
// profile actions. A front end shows this state and reports the user's actions; it holds no
// rule of its own.
//
// Threading: every member function is called on the window thread only. The run's work is
// handed to the Runner; what it reports while it goes (progress, stop requests) comes back
// through Runner::Post. The logic must not be destroyed while Running().

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form/Controls.h"
#include "form/Dialogs.h"
#include "form/FrontEnd.h"
#include "form/Runner.h"
#include "platform/FileServices.h"
#include "profile/Profile.h"
#include "run/Journal.h"
#include "run/RunBatch.h"
#include "run/RunOptions.h"
#include "run/ShownLog.h"

namespace quindova::form {

struct FormSettings {
  // The characters that end a folder in a pattern: "/" on Linux; on Windows "\\/".
  std::string folderSeparators = "/";
  // The file services the run works on; none for the system's own.
  platform::FileServices* files = nullptr;
  // The title shows a run's progress at most this often, however fast the run reports it.
  std::chrono::milliseconds progressInterval{100};
  // While the preview is shown, a change to the controls recomputes it after this long
  // without a further change.
  std::chrono::milliseconds previewDelay{200};
};

// The main window's title while a run goes on: "Quindova – 12,345 entries".
std::string ProgressTitle(std::uint64_t entries);

// The log window's title while it shows a preview: "Quindova – preview", then the entries
// previewed so far ("Quindova – preview: 12,345 entries"), then what Apply would change
// ("Quindova – preview: 1,204 renames, 20,000 flag changes").
std::string PreviewTitle();
std::string PreviewTitle(std::uint64_t entries);
std::string PreviewTitle(std::uint64_t renames, std::uint64_t flagChanges);

// The log window's title after a run or an undo that left something undone: "Quindova – 3 of
// 1,204 entries failed", and how many subfolders the run renamed and so did not walk ("; 2
// renamed subfolders not walked"); "Quindova" when there is neither.
std::string RunSummaryTitle(std::uint64_t failed, std::uint64_t entries,
                            std::uint64_t renamedSubfoldersNotWalked);

// The keys that mean something to the windows beyond what their controls do themselves.
enum class Key {
  kUp,        // a cut count's field or spinner: one step up
  kDown,      // one step down
  kPageUp,    // ten steps up
  kPageDown,  // ten steps down
  kEscape,    // pauses a run and asks whether to stop it; in the log window, closes it
  kF5,        // the preview
  kUndo,      // Ctrl+Z: undo the last run
};

// What a press on a spinner does before its OnMouseDown: a left-button press on an arrow
// steps once that way (within the range); any other press steps nowhere.
enum class SpinnerPress { kUp, kDown, kNoStep };

class Form1Logic {
 public:
  Form1Logic(FrontEnd& frontEnd, Dialogs& dialogs, Runner& runner, FormSettings settings = {});
  ~Form1Logic();
  Form1Logic(const Form1Logic&) = delete;
  Form1Logic& operator=(const Form1Logic&) = delete;

  // --- What a front end shows. A front end shows every control's state once after
  // construction; from then on it is told of every change.
  const ControlState& State(Control control) const;
  bool Ticked(Control box) const { return State(box).ticked; }
  bool Enabled(Control control) const { return State(control).enabled; }
  bool Visible(Control control) const { return State(control).visible; }
  const std::string& Text(Control control) const { return State(control).text; }
  int Position(Control spinner) const { return State(spinner).position; }
  int SelectedIndex() const { return State(Control::ComboBox1).selectedIndex; }

  // "Quindova", or "Quindova – 12,345 entries" while a run goes on.
  const std::string& Title() const { return title_; }
  // The log window's: "Quindova", or a PreviewTitle while it shows a preview.
  const std::string& LogTitle() const { return logTitle_; }
  // The log line to show selected: the first that reports a failure, after a run or an undo
  // with failures; none otherwise.
  std::optional<std::size_t> SelectedLogLine() const { return selectedLogLine_; }
  // Whether the log window shows a preview (from F5 to Apply, or to its closing).
  bool PreviewShown() const { return previewShown_; }
  // Whether a preview is being computed or waits out the pause after a change.
  bool PreviewPending() const { return preview_ != nullptr; }
  // Whether a run is going on (from Apply's fifth step to its eighth).
  bool Running() const { return run_ != nullptr; }
  // Whether the run, an undo too, waits between two entries while the stop question is open:
  // from the moment it came to that point until the answer, nothing changes on disk and the
  // title stands still.
  bool RunPaused() const { return runPaused_; }
  // The log window's lines as it shows them: bytes that are not UTF-8 written as \xHH. Shared
  // with a front end that shows them, never null; replaced, not changed, by the next run.
  const std::shared_ptr<const run::ShownLog>& Log() const { return log_; }
  // The same lines joined by "\n", without a final line end.
  std::string LogText() const;
  bool LogWindowVisible() const { return logWindowVisible_; }
  // The counts of the last run that ended.
  const run::RunResult& LastRunResult() const { return lastResult_; }
  // Where Browse's dialog starts (set by each profile load that got a file).
  const std::string& BrowseInitialFolder() const { return openDialog1_.initialFolder; }

  // The options of a run as the controls now stand; changes nothing.
  run::RunOptions ReadRunOptions() const;

  // --- The user's actions, as a front end reports them. An action on a control that is
  // disabled, hidden, read-only or (during a run) any control is refused: the control's
  // state is told to the front end again so that it shows the logic's state.
  void UserClicks(Control button);
  void UserSetsTick(Control box, bool ticked);
  void UserSetsText(Control edit, std::string text);
  void UserSelects(Control comboBox, int index);
  void UserPressesSpinner(Control spinner, SpinnerPress press);
  // The user asks to close the main window: true when it may close now. During a run the
  // run pauses after the entry in hand and the user is asked whether to stop it; No resumes
  // it, Yes stops it there and FrontEnd::CloseMainWindow follows when the run has ended.
  // Closing while that question is open answers it Yes.
  bool UserClosesMainWindow();
  // Escape in the main window: during a run, the same pause and question, without the close.
  void UserPressesEscape();
  // A key pressed in the main window while `focused` has the keyboard (none for a control
  // of no meaning here): true when the key had its effect here, false when it is the
  // focused control's own (Ctrl+Z in an edit field undoes its typing). Apply commits the
  // edit fields: until a field's text changes after it, Ctrl+Z there takes the run back.
  bool UserPressesKey(std::optional<Control> focused, Key key);
  // A key pressed anywhere in the log window; true when it had its effect.
  bool UserPressesLogKey(Key key);
  // The program is told to end during a run (not by the user's close): the run stops after
  // the entry in hand, or where it waits while paused, without a question, and ends as a
  // stopped run does.
  void StopRun();
  // The log window was closed by the user: it is only hidden.
  void UserClosesLogWindow();

  // --- Properties set by code, with the toolkit's events. A tick that changes fires the
  // box's OnClick, a text that changes fires the edit's OnChange; setting what is already
  // there fires nothing.
  void SetTicked(Control box, bool ticked);
  void SetText(Control control, std::string text);
  void SetEnabled(Control control, bool enabled);
  void SetSelectedIndex(int index);
  // Moves the spinner within its range; fires nothing.
  void SetPosition(Control spinner, int position);

  // --- The handlers, bound to the controls' events as the form describes.
  void checkFileNameLength();  // OnChange of Edit1
  void apply();                // OnClick of Button3
  void ModifyAttrCheck();      // OnClick of CheckBox10
  void ModifyNameCheck();      // OnClick of CheckBox12
  void cutfirstCheck();        // OnClick of CheckBox17
  void cutlastCheck();         // OnClick of CheckBox19
  void browse();               // OnClick of Button1
  void Button2Click();         // OnClick of Button2
  void changeCut();            // OnMouseDown of UpDown1
  void changeCut2();           // OnMouseDown of UpDown2
  void LoadProfile();          // OnClick of Button4
  void SaveProfile();          // OnClick of Button5
  // Takes back the last run not yet undone, after asking, and shows the undo's lines (Ctrl+Z
  // in the main window, "Undo this run" in the log's context menu). The undo runs as a run
  // does: off the window thread, the title counting, stoppable. Nothing during a run.
  void UndoLastRun();
  // Shows the log window with the lines Apply would write now, as computed by a dry run off
  // the window thread; while shown, each change to the controls computes it again (F5).
  // Changes nothing on disk and writes no journal. Nothing during a run.
  void ShowPreview();

  // Loads the profile at `path` as LoadProfile does once its dialog has given that path,
  // failure notice included (a profile named on the command line).
  void LoadProfileFrom(const std::string& path);
  // What the program was started on, as a file manager passes it: a folder starts the pattern
  // "FOLDER/*.*" (with the platform's separator), as if the user had typed it; anything else is
  // a profile, loaded as LoadProfileFrom does.
  void StartWith(const std::string& argument);

 private:
  class ActiveRun;
  class PreviewJob;

  ControlState& Mutable(Control control);
  void Notify(Control control, Aspect aspect);
  bool AcceptsUser(Control control) const;
  void OnClick(Control control);
  void OnChange(Control control);
  void OnMouseDown(Control control);

  void DisableForRun();
  void StartRun(std::unique_ptr<ActiveRun> run, std::function<void(ActiveRun&)> work);
  void FinishRun();
  void StepSpinner(Control spinner, int steps);
  platform::FileServices& Files() const;
  run::WalkJobs Jobs() const;
  void SetLogTitle(std::string title);
  void StartPreview(std::chrono::milliseconds delay);
  void CancelPreview();
  void EndPreview();
  void TakePreviewLines(const PreviewJob& job, std::vector<std::string> lines,
                        std::uint64_t entries);
  void FinishPreview(const PreviewJob& job);
  void ReportJournalFailure(const std::string& runFailure, const platform::Status& ended,
                            const char* what);
  void RestoreAfterRun();
  void ShowRunSummary(const ActiveRun& finished);
  void CommitFields();
  void AskToStop(bool thenClose);
  void ResumeRun();
  void RequestStop();
  void RunCameToPause();
  void PublishProgress();
  void SetTitle(std::string title);

  std::optional<std::string> AskFileName(const FileDialog& dialog);
  profile::Profile ProfileFromControls() const;
  void PutIntoControls(const profile::Profile& loaded);
  std::string FolderOfPattern(std::string text) const;
  bool EndsInSeparator(const std::string& text) const;

  FrontEnd& frontEnd_;
  Dialogs& dialogs_;
  Runner& runner_;
  FormSettings settings_;

  std::array<ControlState, kControlCount> controls_;
  std::string title_;
  std::string logTitle_;
  std::optional<std::size_t> selectedLogLine_;
  std::shared_ptr<const run::ShownLog> log_;
  bool logWindowVisible_ = false;
  run::RunResult lastResult_;
  std::unique_ptr<ActiveRun> run_;
  bool closeWhenRunEnds_ = false;
  // Set while the stop question is open.
  bool askingToStop_ = false;
  // Set once the run has come to its pause while the question is open.
  bool runPaused_ = false;
  // Per control: an edit field whose text has not changed since Apply committed it, where
  // Ctrl+Z takes the run back instead of typing that is no longer there.
  std::array<bool, kControlCount> committedByApply_{};

  bool previewShown_ = false;
  std::shared_ptr<PreviewJob> preview_;      // the one computation still in date
  std::shared_ptr<PreviewJob> lastPreview_;  // the latest started, in date or not
  // The lines of the preview shown, which its later parts extend.
  std::shared_ptr<run::ShownLog> previewLog_;
  bool previewReplaced_ = false;  // the current computation's lines replaced the old ones
  // Tasks posted to the window thread hold this weakly: they do nothing once the logic is
  // gone.
  std::shared_ptr<Form1Logic*> alive_;

  FileDialog openDialog1_;  // Browse
  FileDialog openDialog2_;  // Load profile
  FileDialog saveDialog1_;  // Save profile
  // Once a profile action has run, dialogs without an initial folder of their own start in
  // the process's current folder.
  bool startInCurrentFolder_ = false;
};

}  // namespace quindova::form
