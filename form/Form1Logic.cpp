#include "form/Form1Logic.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <initializer_list>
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
  title += GroupedCount(entries);
  title += entries == 1 ? " entry" : " entries";
  return title;
}

// One run from Apply's fifth step to its end: the options fixed for it, the sink that keeps
// its lines, and what it reports across threads. Everything but the atomics is touched by
// the worker alone until the run is over.
class Form1Logic::ActiveRun final : public run::LogSink {
 public:
  ActiveRun(run::RunOptions options, std::unique_ptr<run::JournalWriter> journal,
            std::chrono::milliseconds progressInterval, Runner& runner, Form1Logic& logic)
      : options_(std::move(options)),
        journal_(std::move(journal)),
        progressInterval_(progressInterval),
        runner_(runner),
        logic_(logic) {}

  // Runs on the worker. What the walk throws ends the run as a stop would; the window thread
  // reports it once the controls are back.
  void Perform(platform::FileServices& files, const run::WalkJobs& jobs) {
    try {
      matched_ = run::RunBatch(options_, *this, files, &result_, journal_.get(), jobs);
    } catch (const std::exception& error) {
      failure_ = error.what();
    } catch (...) {
      failure_ = "an unknown error";
    }
  }

  void AppendLine(std::string_view line) override { log_->Append(line); }

  void OnProgress(const run::RunResult& soFar) override {
    entries_.store(soFar.entriesListed, std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (lastPosted_ && now - *lastPosted_ < progressInterval_) return;
    // One report waiting on the window thread is enough: it reads the latest count.
    if (progressPending_.exchange(true)) return;
    lastPosted_ = now;
    runner_.Post([&logic = logic_] { logic.PublishProgress(); });
  }

  bool StopRequested() override { return stop_.load(std::memory_order_relaxed); }

  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  bool StopWasRequested() const { return stop_.load(std::memory_order_relaxed); }

  // Called on the window thread when a posted progress report arrives.
  std::uint64_t TakeProgress() {
    progressPending_.store(false);
    return entries_.load(std::memory_order_relaxed);
  }

  bool matched() const { return matched_; }
  const run::RunResult& result() const { return result_; }
  const std::optional<std::string>& failure() const { return failure_; }
  std::shared_ptr<const run::ShownLog> TakeLog() { return std::move(log_); }
  std::unique_ptr<run::JournalWriter> TakeJournal() { return std::move(journal_); }

 private:
  const run::RunOptions options_;
  std::unique_ptr<run::JournalWriter> journal_;  // the worker's alone during the run
  const std::chrono::milliseconds progressInterval_;
  Runner& runner_;
  Form1Logic& logic_;
  bool matched_ = false;
  run::RunResult result_;
  std::optional<std::string> failure_;
  std::shared_ptr<run::ShownLog> log_ = std::make_shared<run::ShownLog>();
  std::optional<std::chrono::steady_clock::time_point> lastPosted_;
  std::atomic<std::uint64_t> entries_{0};
  std::atomic<bool> progressPending_{false};
  std::atomic<bool> stop_{false};
};

Form1Logic::Form1Logic(FrontEnd& frontEnd, Dialogs& dialogs, Runner& runner, FormSettings settings)
    : frontEnd_(frontEnd),
      dialogs_(dialogs),
      runner_(runner),
      settings_(std::move(settings)),
      title_(kProgramName),
      log_(std::make_shared<const run::ShownLog>()),
      // Every file, on any platform, is "*": on Windows too, and a Linux name without a dot
      // would escape "*.*". Browse adds no extension to a typed name.
      openDialog1_{FileDialog::Mode::kOpen, "Any file", "*", "", ""},
      openDialog2_{FileDialog::Mode::kOpen, "Profile", "*.profile", "profile", ""},
      saveDialog1_{FileDialog::Mode::kSave, "Profile", "*.profile", "profile", ""} {
  for (Control control : AllControls()) Mutable(control) = InitialState(control);
}

Form1Logic::~Form1Logic() = default;

const ControlState& Form1Logic::State(Control control) const {
  return controls_.at(static_cast<std::size_t>(control));
}

ControlState& Form1Logic::Mutable(Control control) {
  return controls_.at(static_cast<std::size_t>(control));
}

void Form1Logic::Notify(Control control, Aspect aspect) {
  frontEnd_.ControlChanged(control, aspect);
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

void Form1Logic::AskToStop(bool thenClose) {
  if (run_->StopWasRequested()) {
    closeWhenRunEnds_ = closeWhenRunEnds_ || thenClose;
    return;
  }
  const bool stop = dialogs_.AskYesNo(std::string(kStopQuestion));
  if (!stop) return;
  if (thenClose) closeWhenRunEnds_ = true;
  if (Running()) run_->RequestStop();
}

void Form1Logic::UserClosesLogWindow() {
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
  log_ = std::make_shared<const run::ShownLog>();
  frontEnd_.LogChanged();
  if (logWindowVisible_) {
    logWindowVisible_ = false;
    frontEnd_.LogWindowChanged();
  }
  DisableForRun();

  run_ = std::make_unique<ActiveRun>(std::move(options), std::move(journal),
                                     settings_.progressInterval, runner_, *this);
  closeWhenRunEnds_ = false;
  SetTitle(ProgressTitle(0));
  frontEnd_.RunningChanged();
  ActiveRun* active = run_.get();
  platform::FileServices* files =
      settings_.files ? settings_.files : &platform::SystemFileServices();
  // Further workers get the system's file services: with file services of its own, a run
  // keeps to one thread.
  run::WalkJobs jobs;
  if (!settings_.files) jobs = {run::DefaultWalkWorkers(), platform::NewSystemFileServices};
  runner_.Start([active, files, jobs] { active->Perform(*files, jobs); }, [this] { FinishRun(); });
}

void Form1Logic::FinishRun() {
  const std::unique_ptr<ActiveRun> finished = std::move(run_);
  lastResult_ = finished->result();
  std::unique_ptr<run::JournalWriter> journal = finished->TakeJournal();
  if (journal && !lastResult_.stopped && !finished->failure()) journal->MarkComplete();
  const platform::Status ended = run::EndJournal(run::JournalPlace{}, std::move(journal));
  log_ = finished->TakeLog();
  frontEnd_.LogChanged();
  SetTitle(std::string(kProgramName));
  frontEnd_.RunningChanged();

  if (finished->matched()) SetText(Control::StaticText6, std::string());
  RestoreAfterRun();
  logWindowVisible_ = true;
  frontEnd_.LogWindowChanged();
  ReportJournalFailure(lastResult_.journalFailure, ended, "The run stopped before any change");
  if (finished->failure()) {
    dialogs_.ShowFailure("The run ended early: " + *finished->failure() + ".");
  }
  if (closeWhenRunEnds_) frontEnd_.CloseMainWindow();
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
  const std::optional<std::string> path = run::NewestRunToUndo(run::DefaultJournalFolder());
  if (!path) {
    dialogs_.ShowFailure("There is no run to undo.");
    return;
  }
  run::Journal journal;
  if (const platform::Status read = run::ReadJournal(*path, journal); !read.ok()) {
    dialogs_.ShowFailure("The journal of the last run (" + *path +
                         ") cannot be read: " + read.reason + ".");
    return;
  }
  const run::JournalCounts counts = run::CountChanges(journal);
  if (!dialogs_.AskYesNo("Undo the last run on " + journal.header.pattern +
                         "?\n\nThis takes back " + std::to_string(counts.renames) +
                         " renames and " + std::to_string(counts.attributeChanges) +
                         " flag changes, last first. An entry changed since the run is left "
                         "alone.")) {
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
  log_ = std::make_shared<const run::ShownLog>();
  frontEnd_.LogChanged();
  if (logWindowVisible_) {
    logWindowVisible_ = false;
    frontEnd_.LogWindowChanged();
  }
  DisableForRun();

  // Keeps the undo's lines as the log window shows them.
  struct ShownLogSink final : run::LogSink {
    std::shared_ptr<run::ShownLog> shown = std::make_shared<run::ShownLog>();
    void AppendLine(std::string_view line) override { shown->Append(line); }
  } sink;
  platform::FileServices& files =
      settings_.files ? *settings_.files : platform::SystemFileServices();
  const run::UndoResult result = run::UndoRun(journal, sink, files, own.get());
  if (!result.stopped) own->MarkComplete();
  const platform::Status ended = run::EndJournal(run::JournalPlace{}, std::move(own));

  log_ = std::move(sink.shown);
  frontEnd_.LogChanged();
  RestoreAfterRun();
  logWindowVisible_ = true;
  frontEnd_.LogWindowChanged();
  ReportJournalFailure(result.journalFailure, ended, "The undo stopped before any change");
}

void Form1Logic::StopRun() {
  if (Running()) run_->RequestStop();
}

void Form1Logic::PublishProgress() {
  if (!Running()) return;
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
