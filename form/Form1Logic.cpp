#include "form/Form1Logic.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "run/Undo.h"

namespace quindova::form {

namespace {

constexpr std::string_view kProgramName = "Quindova";
constexpr std::string_view kStopQuestion = "A run is in progress. Stop it after the current entry?";

// The boxes of a profile, in the order of its flag bytes.
constexpr std::array<Control, profile::kFlagCount> kProfileBoxes = {
    Control::CheckBox1,  Control::CheckBox2,  Control::CheckBox3,  Control::CheckBox4,
    Control::CheckBox5,  Control::CheckBox6,  Control::CheckBox7,  Control::CheckBox8,
    Control::CheckBox9,  Control::CheckBox10, Control::CheckBox12, Control::CheckBox13,
    Control::CheckBox14, Control::CheckBox15, Control::CheckBox16, Control::CheckBox17,
    Control::CheckBox18, Control::CheckBox19};

// The edit fields of a profile, in the order of its texts.
constexpr std::array<Control, profile::kTextCount> kProfileEdits = {
    Control::Edit1, Control::Edit2, Control::Edit3, Control::Edit4,
    Control::Edit5, Control::Edit6, Control::Edit7};

// "12,345": thousands grouped by commas.
std::string GroupedCount(std::uint64_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

// "1 entry", "12,345 entries".
std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return GroupedCount(count) + " " + (count == 1 ? one : many);
}

std::string CurrentFolder() {
  std::error_code error;
  const std::u8string folder = std::filesystem::current_path(error).u8string();
  return error ? std::string() : std::string(folder.begin(), folder.end());
}

void RequireKind(Control control, Kind kind) {
  if (KindOf(control) != kind) {
    throw std::invalid_argument(std::string(NameOf(control)) + " is not of the kind asked for");
  }
}

}  // namespace

std::string ProgressTitle(std::uint64_t entries) {
  std::string title(kProgramName);
  title += " \xE2\x80\x93 ";  // an en dash
  title += Counted(entries, "entry", "entries");
  return title;
}

std::string PreviewTitle() { return std::string(kProgramName) + " \xE2\x80\x93 preview"; }

std::string PreviewTitle(std::uint64_t entries) {
  return PreviewTitle() + ": " + Counted(entries, "entry", "entries");
}

std::string PreviewTitle(std::uint64_t renames, std::uint64_t flagChanges) {
  return PreviewTitle() + ": " + Counted(renames, "rename", "renames") + ", " +
         Counted(flagChanges, "flag change", "flag changes");
}

std::string RunSummaryTitle(std::uint64_t failed, std::uint64_t entries,
                            std::uint64_t renamedSubfoldersNotWalked) {
  std::string title(kProgramName);
  if (failed == 0 && renamedSubfoldersNotWalked == 0) return title;
  title += " \xE2\x80\x93 ";  // an en dash
  if (failed > 0) {
    title += GroupedCount(failed) + " of " + Counted(entries, "entry", "entries") + " failed";
  }
  if (renamedSubfoldersNotWalked > 0) {
    if (failed > 0) title += "; ";
    title += Counted(renamedSubfoldersNotWalked, "renamed subfolder", "renamed subfolders") +
             " not walked";
  }
  return title;
}

// One run from Apply's fifth step to its end, or one undo: what it does on the worker, the
// sink that keeps its lines, and what it reports across threads. Everything but the atomics
// and what pauseMutex_ guards is touched by the worker alone until the run is over; the
// pause is asked for by every thread of the run that changes entries.
class Form1Logic::ActiveRun final : public run::LogSink {
 public:
  enum class Kind { kRun, kUndo };

  ActiveRun(Kind kind, std::unique_ptr<run::JournalWriter> journal,
            std::chrono::milliseconds progressInterval, Runner& runner, Form1Logic& logic)
      : kind_(kind),
        journal_(std::move(journal)),
        progressInterval_(progressInterval),
        runner_(runner),
        logic_(logic) {}

  // Runs on the worker. What the work throws ends the run as a stop would; the window thread
  // reports it once the controls are back.
  void Perform(const std::function<void(ActiveRun&)>& work) {
    try {
      work(*this);
    } catch (const std::exception& error) {
      failure_ = error.what();
    } catch (...) {
      failure_ = "an unknown error";
    }
  }

  void AppendLine(std::string_view line) override {
    log_->Append(line);
    // An undo reports no progress of its own: its title counts the changes taken back.
    if (kind_ == Kind::kUndo) ReportProgress(log_->LineCount());
  }

  void OnProgress(const run::RunResult& soFar) override { ReportProgress(soFar.entriesListed); }

  bool StopRequested() override { return stop_.load(std::memory_order_relaxed); }

  // Every thread that changes entries asks before each entry: while the run is paused, it
  // waits here, between two entries, so nothing changes while the stop question is open.
  bool MayChangeNext() override {
    if (paused_.load(std::memory_order_acquire)) WaitWhilePaused();
    return !stop_.load(std::memory_order_acquire);
  }

  // Window thread. The run's threads wait at their next point between two entries, until
  // Resume or RequestStop.
  void Pause() {
    const std::lock_guard lock(pauseMutex_);
    if (stop_.load(std::memory_order_relaxed)) return;
    paused_.store(true, std::memory_order_release);
    ++pauses_;
  }
  void Resume() {
    {
      const std::lock_guard lock(pauseMutex_);
      paused_.store(false, std::memory_order_release);
    }
    resumed_.notify_all();
  }
  bool Paused() const { return paused_.load(std::memory_order_acquire); }
  // Stops the run between two entries; a paused run stops where it waits.
  void RequestStop() {
    {
      const std::lock_guard lock(pauseMutex_);
      stop_.store(true, std::memory_order_release);
      paused_.store(false, std::memory_order_release);
    }
    resumed_.notify_all();
  }
  bool StopWasRequested() const { return stop_.load(std::memory_order_relaxed); }

  // Called on the window thread when a posted progress report arrives.
  std::uint64_t TakeProgress() {
    progressPending_.store(false);
    return entries_.load(std::memory_order_relaxed);
  }

  Kind kind() const { return kind_; }
  // A run's pattern, for the words that say why it did nothing.
  std::string& pattern() { return pattern_; }
  run::JournalWriter* journal() const { return journal_.get(); }
  bool& matched() { return matched_; }
  run::RunResult& result() { return result_; }
  run::UndoResult& undoResult() { return undoResult_; }
  const run::RunResult& result() const { return result_; }
  const run::UndoResult& undoResult() const { return undoResult_; }
  const std::optional<std::string>& failure() const { return failure_; }
  std::shared_ptr<const run::ShownLog> TakeLog() { return std::move(log_); }
  std::unique_ptr<run::JournalWriter> TakeJournal() { return std::move(journal_); }

 private:
  // The first thread to wait tells the window thread that the run has come to its pause.
  void WaitWhilePaused() {
    std::unique_lock lock(pauseMutex_);
    if (!paused_.load(std::memory_order_relaxed)) return;
    if (pausesReported_ != pauses_) {
      pausesReported_ = pauses_;
      lock.unlock();
      runner_.Post([&logic = logic_] { logic.RunCameToPause(); });
      lock.lock();
    }
    resumed_.wait(lock, [&] { return !paused_.load(std::memory_order_relaxed); });
  }

  void ReportProgress(std::uint64_t entries) {
    entries_.store(entries, std::memory_order_relaxed);
    // The title stands still while the run is paused; the count so far is shown once it waits.
    if (paused_.load(std::memory_order_relaxed)) return;
    const auto now = std::chrono::steady_clock::now();
    if (lastPosted_ && now - *lastPosted_ < progressInterval_) return;
    // One report waiting on the window thread is enough: it reads the latest count.
    if (progressPending_.exchange(true)) return;
    lastPosted_ = now;
    runner_.Post([&logic = logic_] { logic.PublishProgress(); });
  }

  const Kind kind_;
  std::unique_ptr<run::JournalWriter> journal_;  // the worker's alone during the run
  const std::chrono::milliseconds progressInterval_;
  Runner& runner_;
  Form1Logic& logic_;
  bool matched_ = false;
  std::string pattern_;
  run::RunResult result_;
  run::UndoResult undoResult_;
  std::optional<std::string> failure_;
  std::shared_ptr<run::ShownLog> log_ = std::make_shared<run::ShownLog>();
  std::optional<std::chrono::steady_clock::time_point> lastPosted_;
  std::atomic<std::uint64_t> entries_{0};
  std::atomic<bool> progressPending_{false};
  // Written under pauseMutex_, so that no thread that waits for them misses a change.
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  std::mutex pauseMutex_;
  std::condition_variable resumed_;
  // Guarded by pauseMutex_: how often the run was paused, and of those, how many pauses a
  // waiting thread has told the window thread of.
  std::uint64_t pauses_ = 0;
  std::uint64_t pausesReported_ = 0;
};

// One computation of the preview: a dry run of the options as they stood, after a pause that
// a newer change cuts short. Its lines reach the window thread in parts, so that a large tree
// fills in while the walk goes on; once cancelled it stops after the entry in hand and what
// it posts is ignored.
class Form1Logic::PreviewJob final : public run::LogSink,
                                     public std::enable_shared_from_this<PreviewJob> {
 public:
  // `files` are shared with the run and with earlier computations unless `ownFiles`, which
  // gives this computation an instance of the system's file services of its own.
  PreviewJob(run::RunOptions options, std::chrono::milliseconds delay, Runner& runner,
             std::weak_ptr<Form1Logic*> logic, std::shared_ptr<PreviewJob> previous,
             platform::FileServices& files, bool ownFiles)
      : options_(std::move(options)),
        delay_(delay),
        runner_(runner),
        logic_(std::move(logic)),
        previous_(std::move(previous)),
        files_(files),
        ownFiles_(ownFiles) {}

  // Runs on a worker of its own.
  void Perform() {
    struct Done {
      PreviewJob& job;
      ~Done() {
        job.previous_.reset();
        job.MarkDone();
      }
    } done{*this};
    if (!WaitOutDelay() || options_.pattern.empty()) return;
    // File services serve one thread at a time: an out-of-date computation that shares them
    // finishes its entry in hand first.
    if (previous_) previous_->WaitUntilDone();
    started_ = std::chrono::steady_clock::now();
    try {
      std::unique_ptr<platform::FileServices> own;
      if (ownFiles_) own = platform::NewSystemFileServices();
      // The engine's dry run, as quindova-batch --dry-run makes it: the run's lines and
      // counts, every change foreseen on the same file services and none made.
      run::PreviewBatch(
          options_, *this, own ? *own : files_, &result_,
          run::CanChange(options_) ? run::JournalPathAt(run::JournalPlace{}) : std::string());
    } catch (const std::exception& error) {
      failure_ = error.what();
    } catch (...) {
      failure_ = "an unknown error";
    }
  }

  // Waits until Perform has returned (at once when it has).
  void WaitUntilDone() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return done_; });
  }
  bool SharesFiles() const { return !ownFiles_; }

  void Cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    wake_.notify_all();
  }
  bool Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

  void AppendLine(std::string_view line) override {
    part_.emplace_back(line);
    MaybeHandOver();
  }
  void OnProgress(const run::RunResult& soFar) override {
    entries_ = soFar.entriesListed;
    MaybeHandOver();
  }
  bool StopRequested() override { return Cancelled(); }

  // Window thread, once the worker is over.
  std::vector<std::string> TakeRest() { return std::move(part_); }
  const run::RunResult& result() const { return result_; }
  const std::optional<std::string>& failure() const { return failure_; }
  const std::string& pattern() const { return options_.pattern; }

 private:
  // The first part goes as soon as it is worth showing, later ones at most this often.
  static constexpr std::chrono::milliseconds kFirstPart{30};
  static constexpr std::chrono::milliseconds kPartInterval{100};

  void MarkDone() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
  }

  bool WaitOutDelay() {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, delay_, [&] { return cancelled_; });
    return !cancelled_;
  }

  void MaybeHandOver() {
    const auto now = std::chrono::steady_clock::now();
    if (now - (lastHandedOver_ ? *lastHandedOver_ : started_) <
        (lastHandedOver_ ? kPartInterval : kFirstPart)) {
      return;
    }
    lastHandedOver_ = now;
    runner_.Post([logic = logic_, job = shared_from_this(), lines = std::move(part_),
                  entries = entries_]() mutable {
      if (const auto alive = logic.lock())
        (*alive)->TakePreviewLines(*job, std::move(lines), entries);
    });
    part_.clear();
  }

  const run::RunOptions options_;
  const std::chrono::milliseconds delay_;
  Runner& runner_;
  const std::weak_ptr<Form1Logic*> logic_;
  std::shared_ptr<PreviewJob> previous_;
  platform::FileServices& files_;
  const bool ownFiles_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
  bool done_ = false;
  // The worker's alone until it is over.
  std::vector<std::string> part_;
  std::uint64_t entries_ = 0;
  run::RunResult result_;
  std::optional<std::string> failure_;
  std::chrono::steady_clock::time_point started_;
  std::optional<std::chrono::steady_clock::time_point> lastHandedOver_;
};

Form1Logic::Form1Logic(FrontEnd& frontEnd, Dialogs& dialogs, Runner& runner, FormSettings settings)
    : frontEnd_(frontEnd),
      dialogs_(dialogs),
      runner_(runner),
      settings_(std::move(settings)),
      title_(kProgramName),
      logTitle_(kProgramName),
      log_(std::make_shared<const run::ShownLog>()),
      // Every file, on any platform, is "*": on Windows too, and a Linux name without a dot
      // would escape "*.*". Browse adds no extension to a typed name.
      openDialog1_{FileDialog::Mode::kOpen, "Any file", "*", "", ""},
      openDialog2_{FileDialog::Mode::kOpen, "Profile", "*.profile", "profile", ""},
      saveDialog1_{FileDialog::Mode::kSave, "Profile", "*.profile", "profile", ""} {
  for (Control control : AllControls()) Mutable(control) = InitialState(control);
  alive_ = std::make_shared<Form1Logic*>(this);
}

Form1Logic::~Form1Logic() { CancelPreview(); }

const ControlState& Form1Logic::State(Control control) const {
  return controls_.at(static_cast<std::size_t>(control));
}

ControlState& Form1Logic::Mutable(Control control) {
  return controls_.at(static_cast<std::size_t>(control));
}

void Form1Logic::Notify(Control control, Aspect aspect) {
  frontEnd_.ControlChanged(control, aspect);
  // What a run would do follows the ticks, texts, choice and positions, never whether a
  // control is enabled or shown: the preview waits for a pause, then looks again.
  if (previewShown_ && aspect != Aspect::kEnabled && aspect != Aspect::kVisible) {
    StartPreview(settings_.previewDelay);
  }
}

// --- Properties set by code ---

void Form1Logic::SetTicked(Control box, bool ticked) {
  RequireKind(box, Kind::kCheckBox);
  if (State(box).ticked == ticked) return;
  Mutable(box).ticked = ticked;
  Notify(box, Aspect::kTicked);
  OnClick(box);
}

void Form1Logic::SetText(Control control, std::string text) {
  if (KindOf(control) != Kind::kLabel) RequireKind(control, Kind::kEdit);
  if (State(control).text == text) return;
  Mutable(control).text = std::move(text);
  committedByApply_[static_cast<std::size_t>(control)] = false;
  Notify(control, Aspect::kText);
  OnChange(control);
}

void Form1Logic::SetEnabled(Control control, bool enabled) {
  if (State(control).enabled == enabled) return;
  Mutable(control).enabled = enabled;
  Notify(control, Aspect::kEnabled);
}

void Form1Logic::SetSelectedIndex(int index) {
  // Like the toolkit's list, an index that names no item chooses none.
  if (index < -1 || index >= static_cast<int>(kCaseItems.size())) index = -1;
  if (SelectedIndex() == index) return;
  Mutable(Control::ComboBox1).selectedIndex = index;
  Notify(Control::ComboBox1, Aspect::kSelectedIndex);
}

void Form1Logic::SetPosition(Control spinner, int position) {
  RequireKind(spinner, Kind::kUpDown);
  ControlState& state = Mutable(spinner);
  position = std::clamp(position, state.minimum, state.maximum);
  if (state.position == position) return;
  state.position = position;
  Notify(spinner, Aspect::kPosition);
}

// --- The events, bound as the form describes ---

void Form1Logic::OnClick(Control control) {
  switch (control) {
    case Control::CheckBox10:
      ModifyAttrCheck();
      break;
    case Control::CheckBox12:
      ModifyNameCheck();
      break;
    case Control::CheckBox17:
      cutfirstCheck();
      break;
    case Control::CheckBox19:
      cutlastCheck();
      break;
    case Control::Button1:
      browse();
      break;
    case Control::Button2:
      Button2Click();
      break;
    case Control::Button3:
      apply();
      break;
    case Control::Button4:
      LoadProfile();
      break;
    case Control::Button5:
      SaveProfile();
      break;
    default:
      break;
  }
}

void Form1Logic::OnChange(Control control) {
  if (control == Control::Edit1) checkFileNameLength();
}

void Form1Logic::OnMouseDown(Control control) {
  if (control == Control::UpDown1) changeCut();
  if (control == Control::UpDown2) changeCut2();
}

// --- The user's actions ---

bool Form1Logic::AcceptsUser(Control control) const {
  const ControlState& state = State(control);
  return !Running() && state.enabled && state.visible && !state.readOnly;
}

void Form1Logic::UserClicks(Control button) {
  RequireKind(button, Kind::kButton);
  if (!AcceptsUser(button)) {
    Notify(button, Aspect::kEnabled);
    return;
  }
  OnClick(button);
}

void Form1Logic::UserSetsTick(Control box, bool ticked) {
  RequireKind(box, Kind::kCheckBox);
  if (!AcceptsUser(box)) {
    Notify(box, Aspect::kTicked);
    return;
  }
  SetTicked(box, ticked);
}

void Form1Logic::UserSetsText(Control edit, std::string text) {
  RequireKind(edit, Kind::kEdit);
  if (!AcceptsUser(edit)) {
    Notify(edit, Aspect::kText);
    return;
  }
  SetText(edit, std::move(text));
}

void Form1Logic::UserSelects(Control comboBox, int index) {
  RequireKind(comboBox, Kind::kComboBox);
  if (!AcceptsUser(comboBox) || index < 0 || index >= static_cast<int>(kCaseItems.size())) {
    Notify(comboBox, Aspect::kSelectedIndex);
    return;
  }
  SetSelectedIndex(index);
}

void Form1Logic::UserPressesSpinner(Control spinner, SpinnerPress press) {
  RequireKind(spinner, Kind::kUpDown);
  // A disabled spinner fires nothing.
  if (!AcceptsUser(spinner)) return;
  const int position = Position(spinner);
  if (press == SpinnerPress::kUp) SetPosition(spinner, position + 1);
  if (press == SpinnerPress::kDown) SetPosition(spinner, position - 1);
  OnMouseDown(spinner);
}

bool Form1Logic::UserClosesMainWindow() {
  if (!Running()) return true;
  AskToStop(true);
  // The question's own loop may have seen the run end; closing then goes ahead as asked.
  return !Running() && closeWhenRunEnds_;
}

void Form1Logic::UserPressesEscape() {
  if (Running()) AskToStop(false);
}

bool Form1Logic::UserPressesKey(std::optional<Control> focused, Key key) {
  switch (key) {
    case Key::kUp:
    case Key::kDown:
    case Key::kPageUp:
    case Key::kPageDown: {
      // A cut count is set from its field or its spinner alike.
      std::optional<Control> spinner;
      if (focused == Control::Edit5 || focused == Control::UpDown1) spinner = Control::UpDown1;
      if (focused == Control::Edit7 || focused == Control::UpDown2) spinner = Control::UpDown2;
      if (!spinner) return false;
      const int steps = key == Key::kUp       ? 1
                        : key == Key::kDown   ? -1
                        : key == Key::kPageUp ? 10
                                              : -10;
      StepSpinner(*spinner, steps);
      return true;
    }
    case Key::kEscape:
      if (!Running()) return false;
      AskToStop(false);
      return true;
    case Key::kF5:
      ShowPreview();
      return true;
    case Key::kUndo:
      // In a field the user types into, Ctrl+Z takes back the typing, once there is typing
      // since Apply to take back.
      if (focused && KindOf(*focused) == Kind::kEdit && Enabled(*focused) &&
          !State(*focused).readOnly && !committedByApply_[static_cast<std::size_t>(*focused)]) {
        return false;
      }
      UndoLastRun();
      return true;
  }
  return false;
}

bool Form1Logic::UserPressesLogKey(Key key) {
  switch (key) {
    case Key::kEscape:
      UserClosesLogWindow();
      return true;
    case Key::kUndo:
      UndoLastRun();
      return true;
    default:
      return false;
  }
}

// Each step is a press on the spinner's arrow, with the press's handler.
void Form1Logic::StepSpinner(Control spinner, int steps) {
  const SpinnerPress press = steps > 0 ? SpinnerPress::kUp : SpinnerPress::kDown;
  for (int i = 0; i < std::abs(steps); ++i) UserPressesSpinner(spinner, press);
}

// The run pauses at its next point between two entries while the question is open, so that
// what the user answers about is what stands on disk: No resumes it, Yes stops it there.
void Form1Logic::AskToStop(bool thenClose) {
  if (run_->StopWasRequested()) {
    closeWhenRunEnds_ = closeWhenRunEnds_ || thenClose;
    return;
  }
  if (askingToStop_) {
    // Closing the window while the question is open answers it: the run stops where it
    // waits, and the window closes once it has ended, which closes the question too. Escape
    // again adds nothing.
    if (thenClose) {
      closeWhenRunEnds_ = true;
      RequestStop();
    }
    return;
  }
  // The question is about this run alone: when it ends first, the question closes itself
  // and its answer no longer matters.
  const ActiveRun* asked = run_.get();
  askingToStop_ = true;
  run_->Pause();
  // Cut short by the program's end, the question is answered Yes: the run stops where it
  // waits rather than going on unseen.
  const bool stop = dialogs_.AskYesNo(std::string(kStopQuestion), true);
  askingToStop_ = false;
  if (run_.get() != asked) {
    // The run ended while the question was open: a close the user asked for goes ahead.
    if (thenClose) closeWhenRunEnds_ = true;
    return;
  }
  if (thenClose && stop) closeWhenRunEnds_ = true;
  if (stop) {
    RequestStop();
  } else {
    ResumeRun();
  }
}

void Form1Logic::ResumeRun() {
  runPaused_ = false;
  run_->Resume();
}

// After the entry in hand, or where the run waits while paused.
void Form1Logic::RequestStop() {
  runPaused_ = false;
  run_->RequestStop();
}

// A task from the run: it waits between two entries. The title shows its count there and
// stands still until the answer.
void Form1Logic::RunCameToPause() {
  if (!Running() || !run_->Paused()) return;
  SetTitle(ProgressTitle(run_->TakeProgress()));
  runPaused_ = true;
}

void Form1Logic::UserClosesLogWindow() {
  EndPreview();
  if (!logWindowVisible_) return;
  logWindowVisible_ = false;
  frontEnd_.LogWindowChanged();
}

// --- Handlers ---

void Form1Logic::checkFileNameLength() {
  SetEnabled(Control::Button3, !Text(Control::Edit1).empty());
}

void Form1Logic::apply() {
  if (Running() || Text(Control::Edit1).empty()) return;
  run::RunOptions options = ReadRunOptions();
  // A run must never change what it cannot record: without its journal it does not start.
  std::unique_ptr<run::JournalWriter> journal;
  if (run::CanChange(options)) {
    platform::Status started;
    journal = run::StartJournal(run::JournalPlace{}, run::NewJournalHeader(options.pattern, false),
                                started);
    if (!journal) {
      dialogs_.ShowFailure("The run did not start: its journal cannot be written (" +
                           started.reason + "). Nothing was changed.");
      return;
    }
  }
  platform::FileServices* files = &Files();
  const run::WalkJobs jobs = Jobs();
  auto run = std::make_unique<ActiveRun>(ActiveRun::Kind::kRun, std::move(journal),
                                         settings_.progressInterval, runner_, *this);
  run->pattern() = options.pattern;
  StartRun(std::move(run), [options = std::move(options), files, jobs](ActiveRun& active) {
    active.matched() =
        run::RunBatch(options, active, *files, &active.result(), active.journal(), jobs);
  });
}

platform::FileServices& Form1Logic::Files() const {
  return settings_.files ? *settings_.files : platform::SystemFileServices();
}

// Further workers of a run or an undo get the system's file services: with file services of
// its own, a run keeps to one thread.
run::WalkJobs Form1Logic::Jobs() const {
  if (settings_.files) return {};
  return {run::DefaultWalkWorkers(), platform::NewSystemFileServices};
}

// Apply's fifth step, and an undo's start: the log emptied and hidden, the preview ended,
// the controls disabled, the title counting, and `work` on the worker.
void Form1Logic::StartRun(std::unique_ptr<ActiveRun> run, std::function<void(ActiveRun&)> work) {
  EndPreview();
  // A computation being cancelled on file services that the run shares ends its entry in
  // hand before the run begins.
  if (lastPreview_ && lastPreview_->SharesFiles()) lastPreview_->WaitUntilDone();
  lastPreview_.reset();
  log_ = std::make_shared<const run::ShownLog>();
  selectedLogLine_.reset();
  frontEnd_.LogChanged();
  SetLogTitle(std::string(kProgramName));
  if (logWindowVisible_) {
    logWindowVisible_ = false;
    frontEnd_.LogWindowChanged();
  }
  DisableForRun();

  run_ = std::move(run);
  closeWhenRunEnds_ = false;
  SetTitle(ProgressTitle(0));
  frontEnd_.RunningChanged();
  ActiveRun* active = run_.get();
  runner_.Start([active, work = std::move(work)] { active->Perform(work); },
                [this] { FinishRun(); });
}

void Form1Logic::FinishRun() {
  const std::unique_ptr<ActiveRun> finished = std::move(run_);
  runPaused_ = false;
  // A stop question still open asked about this run: it has no more to ask.
  if (askingToStop_) dialogs_.CloseQuestion();
  const bool undo = finished->kind() == ActiveRun::Kind::kUndo;
  const bool stopped = undo ? finished->undoResult().stopped : finished->result().stopped;
  if (!undo) lastResult_ = finished->result();
  std::unique_ptr<run::JournalWriter> journal = finished->TakeJournal();
  if (journal && !stopped && !finished->failure()) journal->MarkComplete();
  const platform::Status ended = run::EndJournal(run::JournalPlace{}, std::move(journal));
  log_ = finished->TakeLog();
  frontEnd_.LogChanged();
  ShowRunSummary(*finished);
  SetTitle(std::string(kProgramName));
  frontEnd_.RunningChanged();

  if (!undo && finished->matched()) SetText(Control::StaticText6, std::string());
  RestoreAfterRun();
  if (!undo) CommitFields();
  // The keyboard left the fields when they were disabled; it comes back to the pattern.
  frontEnd_.MoveFocus(Control::Edit1);
  logWindowVisible_ = true;
  frontEnd_.LogWindowChanged();
  if (undo) {
    ReportJournalFailure(finished->undoResult().journalFailure, ended,
                         "The undo stopped before any change");
  } else {
    ReportJournalFailure(lastResult_.journalFailure, ended, "The run stopped before any change");
  }
  if (finished->failure()) {
    dialogs_.ShowFailure(std::string(undo ? "The undo" : "The run") +
                         " ended early: " + *finished->failure() + ".");
  } else if (!undo && !finished->matched() && !stopped && lastResult_.journalFailure.empty()) {
    // An empty log alone would leave the user guessing; quindova-batch's words say why.
    dialogs_.ShowFailure(run::WhyNothingMatched(lastResult_.patternFolder, finished->pattern()));
  }
  if (closeWhenRunEnds_) frontEnd_.CloseMainWindow();
}

// Where a person looks first: the log window's title counts what failed, and the first line
// that failed is selected.
void Form1Logic::ShowRunSummary(const ActiveRun& finished) {
  if (finished.kind() == ActiveRun::Kind::kUndo) {
    const run::UndoResult& undone = finished.undoResult();
    SetLogTitle(RunSummaryTitle(undone.failures, undone.changesSeen, 0));
    selectedLogLine_ = undone.firstFailedLineNumber;
  } else {
    const run::RunResult& done = finished.result();
    SetLogTitle(
        RunSummaryTitle(done.failedLines, done.entriesListed, done.renamedFoldersNotWalked));
    selectedLogLine_ = done.firstFailedLineNumber;
  }
  if (selectedLogLine_ && *selectedLogLine_ >= log_->LineCount()) selectedLogLine_.reset();
  if (selectedLogLine_) frontEnd_.LogLineSelected();
}

std::string Form1Logic::LogText() const {
  std::string text;
  for (std::size_t i = 0; i < log_->LineCount(); ++i) {
    if (i > 0) text.push_back('\n');
    text += log_->Line(i);
  }
  return text;
}

void Form1Logic::ReportJournalFailure(const std::string& runFailure, const platform::Status& ended,
                                      const char* what) {
  const std::string& reason = !runFailure.empty() ? runFailure : ended.reason;
  if (runFailure.empty() && ended.ok()) return;
  dialogs_.ShowFailure("The journal could no longer be written (" + reason + "). " + what +
                       " it could not record.");
}

void Form1Logic::UndoLastRun() {
  if (Running()) return;
  // The changes of that run still in place: those it made, less those an undo took back.
  run::JournalCounts counts;
  run::Journal journal;
  platform::Status unreadable;
  const std::optional<std::string> path =
      run::NewestRunToUndo(run::DefaultJournalFolder(), &counts, &journal, &unreadable);
  // An older run is never taken back past a journal that cannot be read: that one's changes
  // would be left behind for good.
  if (!unreadable.ok()) {
    dialogs_.ShowFailure("Nothing was undone: cannot read the journal " + unreadable.reason + ".");
    return;
  }
  if (!path) {
    dialogs_.ShowFailure("There is no run to undo.");
    return;
  }
  if (!dialogs_.AskYesNo("Undo the last run on " + journal.header.pattern +
                             "?\n\nThis takes back " + GroupedCount(counts.renames) +
                             (counts.renames == 1 ? " rename and " : " renames and ") +
                             GroupedCount(counts.attributeChanges) +
                             (counts.attributeChanges == 1 ? " flag change" : " flag changes") +
                             ", last first. An entry changed since the run is left alone.",
                         // Cut short by the program's end, nothing is undone.
                         false)) {
    return;
  }
  // The undo is journaled like a run, so that it can be undone in turn.
  platform::Status started;
  std::unique_ptr<run::JournalWriter> own =
      run::StartJournal(run::JournalPlace{}, run::NewJournalHeader(*path, true), started);
  if (!own) {
    dialogs_.ShowFailure("The undo did not start: its journal cannot be written (" +
                         started.reason + "). Nothing was changed.");
    return;
  }
  // The run being taken back, the fields' Ctrl+Z is their own again.
  committedByApply_.fill(false);
  platform::FileServices* files = &Files();
  const run::WalkJobs jobs = Jobs();
  StartRun(std::make_unique<ActiveRun>(ActiveRun::Kind::kUndo, std::move(own),
                                       settings_.progressInterval, runner_, *this),
           [journal = std::move(journal), files, jobs](ActiveRun& active) {
             active.undoResult() = run::UndoRun(journal, active, *files, active.journal(), jobs);
           });
}

// --- The preview ---

void Form1Logic::ShowPreview() {
  if (Running()) return;
  if (!previewShown_) {
    previewShown_ = true;
    SetLogTitle(PreviewTitle());
  }
  if (!logWindowVisible_) {
    logWindowVisible_ = true;
    frontEnd_.LogWindowChanged();
  }
  // Asked for by a key, not a change: no pause to wait out.
  StartPreview(std::chrono::milliseconds(0));
}

void Form1Logic::StartPreview(std::chrono::milliseconds delay) {
  CancelPreview();
  // The system's services give each computation an instance of its own; others are shared,
  // one computation after another.
  const bool ownFiles = &Files() == &platform::SystemFileServices();
  preview_ = std::make_shared<PreviewJob>(ReadRunOptions(), delay, runner_, alive_,
                                          ownFiles ? nullptr : lastPreview_, Files(), ownFiles);
  lastPreview_ = preview_;
  previewReplaced_ = false;
  const std::shared_ptr<PreviewJob> job = preview_;
  runner_.StartAside([job] { job->Perform(); },
                     [logic = std::weak_ptr<Form1Logic*>(alive_), job] {
                       if (const auto alive = logic.lock()) (*alive)->FinishPreview(*job);
                     });
}

// The computation under way is out of date: it stops after its entry in hand, and nothing
// it still posts is shown.
void Form1Logic::CancelPreview() {
  if (preview_) preview_->Cancel();
  preview_.reset();
}

// The log window goes back to its own title; the preview's lines stay until the next run.
void Form1Logic::EndPreview() {
  CancelPreview();
  if (!previewShown_) return;
  previewShown_ = false;
  SetLogTitle(std::string(kProgramName));
}

void Form1Logic::TakePreviewLines(const PreviewJob& job, std::vector<std::string> lines,
                                  std::uint64_t entries) {
  if (&job != preview_.get()) return;
  if (!lines.empty()) {
    if (!previewReplaced_) {
      // The first lines of a computation replace the earlier preview's where they stood.
      previewLog_ = std::make_shared<run::ShownLog>();
      for (const std::string& line : lines) previewLog_->Append(line);
      log_ = previewLog_;
      selectedLogLine_.reset();
      previewReplaced_ = true;
      frontEnd_.LogRefreshed();
    } else {
      for (const std::string& line : lines) previewLog_->Append(line);
      frontEnd_.LogGrew();
    }
  }
  SetLogTitle(PreviewTitle(entries));
}

void Form1Logic::FinishPreview(const PreviewJob& finished) {
  if (&finished != preview_.get()) return;
  const std::shared_ptr<PreviewJob> job = std::move(preview_);
  std::vector<std::string> rest = job->TakeRest();
  if (!previewReplaced_) {
    previewLog_ = std::make_shared<run::ShownLog>();
    for (const std::string& line : rest) previewLog_->Append(line);
    log_ = previewLog_;
    selectedLogLine_.reset();
    frontEnd_.LogRefreshed();
  } else if (!rest.empty()) {
    for (const std::string& line : rest) previewLog_->Append(line);
    frontEnd_.LogGrew();
  }
  if (job->failure()) {
    SetLogTitle(PreviewTitle() + ": " + *job->failure());
    return;
  }
  if (!job->result().matched && !job->pattern().empty()) {
    SetLogTitle(PreviewTitle() + ": " +
                run::WhyNothingMatched(job->result().patternFolder, job->pattern()));
    return;
  }
  SetLogTitle(PreviewTitle(job->result().renamed, job->result().attributesChanged));
}

void Form1Logic::SetLogTitle(std::string title) {
  if (logTitle_ == title) return;
  logTitle_ = std::move(title);
  frontEnd_.LogTitleChanged();
}

void Form1Logic::StopRun() {
  if (Running()) RequestStop();
}

void Form1Logic::PublishProgress() {
  if (!Running() || runPaused_) return;
  SetTitle(ProgressTitle(run_->TakeProgress()));
}

void Form1Logic::SetTitle(std::string title) {
  if (title_ == title) return;
  title_ = std::move(title);
  frontEnd_.TitleChanged();
}

void Form1Logic::DisableForRun() {
  // Edit7 stays as it is: the restore table only ever enables it.
  for (Control control :
       {Control::Button1,    Control::Button2,    Control::Button3,    Control::Button4,
        Control::Button5,    Control::Edit1,      Control::Edit2,      Control::Edit3,
        Control::Edit4,      Control::Edit5,      Control::Edit6,      Control::CheckBox1,
        Control::CheckBox2,  Control::CheckBox3,  Control::CheckBox4,  Control::CheckBox5,
        Control::CheckBox6,  Control::CheckBox7,  Control::CheckBox8,  Control::CheckBox9,
        Control::CheckBox10, Control::CheckBox12, Control::CheckBox13, Control::CheckBox14,
        Control::CheckBox15, Control::CheckBox16, Control::CheckBox17, Control::CheckBox18,
        Control::CheckBox19, Control::ComboBox1,  Control::UpDown1,    Control::UpDown2}) {
    SetEnabled(control, false);
  }
}

void Form1Logic::CommitFields() {
  for (Control control : AllControls()) {
    committedByApply_[static_cast<std::size_t>(control)] = KindOf(control) == Kind::kEdit;
  }
  frontEnd_.FieldsCommitted();
}

void Form1Logic::RestoreAfterRun() {
  // Not the click rules: the name fields come back whatever their boxes say, each spinner
  // follows its own cut box alone, and CheckBox18 stays disabled.
  for (Control control :
       {Control::Button1, Control::Button2, Control::Button3, Control::Button4, Control::Button5,
        Control::Edit1, Control::Edit2, Control::Edit3, Control::Edit4, Control::Edit5,
        Control::Edit6, Control::CheckBox10, Control::CheckBox12}) {
    SetEnabled(control, true);
  }
  const bool attributes = Ticked(Control::CheckBox10);
  for (Control control : {Control::CheckBox1, Control::CheckBox2, Control::CheckBox3,
                          Control::CheckBox4, Control::CheckBox5, Control::CheckBox6,
                          Control::CheckBox7, Control::CheckBox8, Control::CheckBox9}) {
    SetEnabled(control, attributes);
  }
  const bool name = Ticked(Control::CheckBox12);
  for (Control control :
       {Control::CheckBox13, Control::CheckBox14, Control::CheckBox15, Control::CheckBox16,
        Control::CheckBox17, Control::CheckBox19, Control::ComboBox1}) {
    SetEnabled(control, name);
  }
  SetEnabled(Control::UpDown1, Ticked(Control::CheckBox17));
  SetEnabled(Control::UpDown2, Ticked(Control::CheckBox19));
  if (Ticked(Control::CheckBox19)) SetEnabled(Control::Edit7, true);
}

void Form1Logic::ModifyAttrCheck() {
  const bool attributes = Ticked(Control::CheckBox10);
  for (Control control : {Control::CheckBox1, Control::CheckBox2, Control::CheckBox3,
                          Control::CheckBox4, Control::CheckBox5, Control::CheckBox6,
                          Control::CheckBox7, Control::CheckBox8, Control::CheckBox9}) {
    SetEnabled(control, attributes);
  }
}

void Form1Logic::ModifyNameCheck() {
  const bool name = Ticked(Control::CheckBox12);
  for (Control control : {Control::CheckBox13, Control::CheckBox14, Control::CheckBox15,
                          Control::CheckBox16, Control::CheckBox17, Control::CheckBox19,
                          Control::Edit2, Control::Edit3, Control::Edit4, Control::ComboBox1}) {
    SetEnabled(control, name);
  }
  if (Ticked(Control::CheckBox17)) {
    SetEnabled(Control::Edit5, name);
    SetEnabled(Control::UpDown1, name);
  }
  if (Ticked(Control::CheckBox19)) {
    SetEnabled(Control::Edit7, name);
    SetEnabled(Control::UpDown2, name);
  }
}

void Form1Logic::cutfirstCheck() {
  const bool cut = Ticked(Control::CheckBox17);
  SetEnabled(Control::Edit5, cut);
  SetEnabled(Control::UpDown1, cut);
}

void Form1Logic::cutlastCheck() {
  const bool cut = Ticked(Control::CheckBox19);
  SetEnabled(Control::Edit7, cut);
  SetEnabled(Control::UpDown2, cut);
}

void Form1Logic::browse() {
  if (std::optional<std::string> chosen = AskFileName(openDialog1_)) {
    SetText(Control::Edit1, std::move(*chosen));
  }
}

bool Form1Logic::EndsInSeparator(const std::string& text) const {
  return !text.empty() && settings_.folderSeparators.find(text.back()) != std::string::npos;
}

void Form1Logic::Button2Click() {
  // The last character goes before the first test, so a pattern ending in a separator loses
  // that folder too. Bytes go one at a time: a separator is never part of a longer character.
  std::string text = Text(Control::Edit1);
  do {
    if (!text.empty()) text.pop_back();
  } while (!text.empty() && !EndsInSeparator(text));
  SetText(Control::Edit1, text + "*.*");
}

void Form1Logic::changeCut() {
  SetText(Control::Edit5, std::to_string(Position(Control::UpDown1)));
}

void Form1Logic::changeCut2() {
  SetText(Control::Edit7, std::to_string(Position(Control::UpDown2)));
}

// --- Profiles ---

std::optional<std::string> Form1Logic::AskFileName(const FileDialog& dialog) {
  FileDialog asked = dialog;
  if (asked.initialFolder.empty() && startInCurrentFolder_) asked.initialFolder = CurrentFolder();
  return dialogs_.AskFileName(asked);
}

void Form1Logic::SaveProfile() {
  startInCurrentFolder_ = true;
  const std::optional<std::string> path = AskFileName(saveDialog1_);
  if (!path) return;
  const platform::Status saved = profile::SaveProfileFile(*path, ProfileFromControls());
  if (!saved.ok()) {
    dialogs_.ShowFailure("The profile \"" + *path + "\" could not be saved: " + saved.reason + ".");
  }
}

void Form1Logic::LoadProfile() {
  startInCurrentFolder_ = true;
  const std::optional<std::string> path = AskFileName(openDialog2_);
  if (path) LoadProfileFrom(*path);
}

void Form1Logic::LoadProfileFrom(const std::string& path) {
  // The window ends as if this file had been chosen in Load profile's dialog.
  startInCurrentFolder_ = true;
  // Read whole before any control changes, so that a file that cannot be used leaves the
  // window exactly as it was.
  profile::Profile loaded;
  const platform::Status read = profile::LoadProfileFile(path, loaded);
  if (!read.ok()) {
    dialogs_.ShowFailure("The profile \"" + path + "\" could not be loaded: " + read.reason + ".");
    return;
  }
  PutIntoControls(loaded);
}

void Form1Logic::StartWith(const std::string& argument) {
  std::error_code error;
  const std::filesystem::path path(std::u8string(argument.begin(), argument.end()));
  if (argument.empty() || !std::filesystem::is_directory(path, error)) {
    LoadProfileFrom(argument);
    return;
  }
  std::string pattern = argument;
  if (!EndsInSeparator(pattern)) pattern += settings_.folderSeparators.front();
  UserSetsText(Control::Edit1, pattern + "*.*");
}

profile::Profile Form1Logic::ProfileFromControls() const {
  profile::Profile saved;
  for (std::size_t i = 0; i < kProfileBoxes.size(); ++i) saved.flags[i] = Ticked(kProfileBoxes[i]);
  for (std::size_t i = 0; i < kProfileEdits.size(); ++i) saved.texts[i] = Text(kProfileEdits[i]);
  return saved;
}

void Form1Logic::PutIntoControls(const profile::Profile& loaded) {
  // One box at a time in file order: each governing box whose tick changes runs its rule
  // before the next box is set, and the last rule to touch a control decides its state.
  for (std::size_t i = 0; i < kProfileBoxes.size(); ++i) {
    SetTicked(kProfileBoxes[i], loaded.flags[i]);
  }
  SetText(Control::Edit1, loaded.texts[profile::kPattern]);
  openDialog1_.initialFolder = FolderOfPattern(Text(Control::Edit1));
  // The spinners keep their positions: the next press continues from there.
  for (std::size_t i = profile::kPrefix; i < kProfileEdits.size(); ++i) {
    SetText(kProfileEdits[i], loaded.texts[i]);
  }
}

// The folder part of a pattern, without its final separator: everything before the last
// separator that is not the text's last character; empty when there is none.
std::string Form1Logic::FolderOfPattern(std::string text) const {
  if (!text.empty()) text.pop_back();
  while (!text.empty() && !EndsInSeparator(text)) text.pop_back();
  if (!text.empty()) text.pop_back();
  return text;
}

run::RunOptions Form1Logic::ReadRunOptions() const {
  // The profile holds every option control but the case selector, so the run's options are
  // the profile's, read the same way a saved profile is.
  return profile::ToRunOptions(ProfileFromControls(), SelectedIndex());
}

}  // namespace quindova::form
