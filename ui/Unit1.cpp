#include "ui/Unit1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "run/Journal.h"
#include "run/RunBatch.h"
#include "run/Undo.h"
#include "ui/FixedWindow.h"
#include "ui/LogView.h"
#include "ui/Unit2.h"
#include "ui_Unit1.h"

namespace quindova::ui {

namespace {

const QString kAnyFileFilter = QStringLiteral("Any file (*)");
const QString kProfileFilter = QStringLiteral("Profile (*.profile)");
const QString kProfileSuffix = QStringLiteral("profile");

std::string ToBytes(const QString& text) { return text.toUtf8().toStdString(); }

QString FromBytes(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FileNameBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

const QString kTitle = QStringLiteral("Quindova");

// Keeps the lines of a run made on this thread (an undo) as the log window shows them.
struct ShownLogSink final : run::LogSink {
  run::ShownLog shown;
  void AppendLine(std::string_view line) override { shown.Append(line); }
};

// Hands a run's news from its thread to the window thread, where the window acts on it.
class WindowRunListener final : public run::BackgroundRun::Listener {
 public:
  WindowRunListener(QObject& window, std::function<void(std::uint64_t)> progressed,
                    QEventLoop& untilFinished)
      : window_(window), progressed_(std::move(progressed)), untilFinished_(untilFinished) {}

  void RunProgressed(std::uint64_t entries) override {
    QMetaObject::invokeMethod(
        &window_, [progressed = progressed_, entries] { progressed(entries); },
        Qt::QueuedConnection);
  }

  // Queued behind every progress report, which the window thus sees first.
  void RunFinished() override {
    QMetaObject::invokeMethod(
        &untilFinished_,
        [this] {
          finished_ = true;
          untilFinished_.quit();
        },
        Qt::QueuedConnection);
  }

  // Whether the window thread has been told that the run is over.
  bool Finished() const { return finished_; }

 private:
  QObject& window_;
  std::function<void(std::uint64_t)> progressed_;
  QEventLoop& untilFinished_;
  bool finished_ = false;  // on the window thread only
};

void SetEnabled(std::initializer_list<QWidget*> controls, bool enabled) {
  for (QWidget* control : controls) control->setEnabled(enabled);
}

// The folder part of a pattern, without its final "/": everything before the last "/" that
// is not the text's last character; empty when there is none.
QString FolderOfPattern(QString text) {
  text.chop(1);
  while (!text.isEmpty() && !text.endsWith(u'/')) text.chop(1);
  text.chop(1);
  return text;
}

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

QString RunProgressTitle(std::uint64_t entries) {
  QString count = QString::number(entries);
  for (qsizetype at = count.size() - 3; at > 0; at -= 3) count.insert(at, u',');
  return QStringLiteral("Quindova \u2013 %1 entries").arg(count);
}

TForm1::TForm1(TForm2& log, Dialogs& dialogs, QWidget* parent)
    : TForm1(log, dialogs, platform::SystemFileServices(), parent) {
  // On the system's own file services a run treats several folders at once; on file
  // services given from outside it keeps to one thread.
  jobs_ = {run::DefaultWalkWorkers(), platform::NewSystemFileServices};
}

TForm1::TForm1(TForm2& log, Dialogs& dialogs, platform::FileServices& files, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::Form1>()),
      form2_(log),
      dialogs_(dialogs),
      files_(files),
      OpenDialog1{FileDialog::Mode::kOpen, kAnyFileFilter, QString(), QString()},
      OpenDialog2{FileDialog::Mode::kOpen, kProfileFilter, kProfileSuffix, QString()},
      SaveDialog1{FileDialog::Mode::kSave, kProfileFilter, kProfileSuffix, QString()} {
  ui_->setupUi(this);
  // The items come after the form's placeholder text (the form description would add them
  // before it), so that no item is chosen until the user picks one.
  ui_->ComboBox1->addItems({QStringLiteral("no case changes in file name"),
                            QStringLiteral("convert file name to upper case"),
                            QStringLiteral("convert file name to lower case"),
                            QStringLiteral("only first letter upper case file name")});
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

  // Undo of the last run: Ctrl+Z here, and an item of the log's own context menu.
  auto* undo = new QShortcut(QKeySequence::Undo, this);
  connect(undo, &QShortcut::activated, this, &TForm1::UndoLastRun);
  auto* undoItem = new QAction(QStringLiteral("Undo this run"), this);
  undoItem->setObjectName(QStringLiteral("UndoThisRun"));
  connect(undoItem, &QAction::triggered, this, &TForm1::UndoLastRun);
  form2_.Memo1().AddContextAction(undoItem);
}

TForm1::~TForm1() = default;

// The profile holds every option control but the case selector, so the run's options are
// the profile's, read the same way a saved profile is.
run::RunOptions TForm1::ReadRunOptions() const {
  return profile::ToRunOptions(ProfileFromControls(), ui_->ComboBox1->currentIndex());
}

void TForm1::checkFileNameLength() { ui_->Button3->setEnabled(!ui_->Edit1->text().isEmpty()); }

void TForm1::apply() {
  if (ui_->Edit1->text().isEmpty()) return;
  const run::RunOptions options = ReadRunOptions();
  // A run must never change what it cannot record: without its journal it does not start.
  const run::JournalPlace place;
  std::unique_ptr<run::JournalWriter> journal;
  if (run::CanChange(options)) {
    platform::Status started;
    journal = run::StartJournal(place, run::NewJournalHeader(options.pattern, false), started);
    if (!journal) {
      dialogs_.ShowFailure(this, QStringLiteral("The run did not start: its journal cannot be "
                                                "written (%1). Nothing was changed.")
                                     .arg(FromBytes(started.reason)));
      return;
    }
  }
  LogView& memo = form2_.Memo1();
  memo.clear();
  form2_.hide();
  DisableForRun();

  RunOutcome outcome = RunWhileWindowsAnswer(options, journal.get());
  memo.SetLog(std::move(outcome.log));
  if (journal && !outcome.result.stopped) journal->MarkComplete();
  const platform::Status ended = run::EndJournal(place, std::move(journal));
  const std::string journalFailure = !outcome.result.journalFailure.empty()
                                         ? outcome.result.journalFailure
                                     : ended.ok() ? std::string()
                                                  : ended.reason;

  if (outcome.matched) ui_->StaticText6->setText(QString());
  RestoreAfterRun();
  form2_.show();
  if (!journalFailure.empty()) {
    dialogs_.ShowFailure(this, QStringLiteral("The journal could no longer be written (%1). The "
                                              "run stopped before any change it could not "
                                              "record.")
                                   .arg(FromBytes(journalFailure)));
  }
  if (std::exchange(closeAfterRun_, false)) close();
}

// The walk goes on a thread of its own while this one keeps handling events, so that the
// windows repaint and answer (and the desktop never offers to kill the program mid-run);
// the controls that could start or change a run are disabled by then. Returns when the run
// is over.
TForm1::RunOutcome TForm1::RunWhileWindowsAnswer(const run::RunOptions& options,
                                                 run::JournalWriter* journal) {
  QEventLoop untilFinished;
  WindowRunListener listener(
      *this, [this](std::uint64_t entries) { ShowRunProgress(entries); }, untilFinished);
  run::BackgroundRun run(options, files_, listener, journal, std::chrono::milliseconds(100), jobs_);
  activeRun_ = &run;
  ShowRunProgress(0);
  setCursor(Qt::BusyCursor);
  form2_.setCursor(Qt::BusyCursor);

  run.Start();
  untilFinished.exec();
  // The loop also ends when the whole program is told to quit; the run then stops at the
  // next entry's end rather than going on unseen.
  if (!listener.Finished()) run.RequestStop();
  activeRun_ = nullptr;
  setWindowTitle(kTitle);
  unsetCursor();
  form2_.unsetCursor();

  run.Wait();
  return {run.matched(), run.TakeLog(), run.result()};
}

void TForm1::ShowRunProgress(std::uint64_t entries) {
  // A report that arrives after the run is over has nothing left to show.
  if (activeRun_) setWindowTitle(RunProgressTitle(entries));
}

// True when the user chose to stop the run.
bool TForm1::AskToStopRun() {
  if (askingToStop_) return false;
  askingToStop_ = true;
  const bool stop = dialogs_.AskYesNo(
      this, QStringLiteral("A run is in progress. Stop it after the current entry?"));
  askingToStop_ = false;
  if (stop && activeRun_) activeRun_->RequestStop();
  return stop;
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!activeRun_) return QWidget::closeEvent(event);
  // The run ends first, its log is shown, and then the window closes as asked.
  event->ignore();
  if (AskToStopRun()) closeAfterRun_ = true;
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (activeRun_ && event->key() == Qt::Key_Escape) {
    AskToStopRun();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm1::UndoLastRun() {
  if (!ui_->Edit1->isEnabled()) return;  // a run is under way
  const std::string folder = run::DefaultJournalFolder();
  const std::optional<std::string> path = run::NewestRunToUndo(folder);
  if (!path) {
    dialogs_.ShowFailure(this, QStringLiteral("There is no run to undo."));
    return;
  }
  run::Journal journal;
  if (const platform::Status read = run::ReadJournal(*path, journal); !read.ok()) {
    dialogs_.ShowFailure(this, QStringLiteral("The journal of the last run (%1) cannot be read: "
                                              "%2.")
                                   .arg(QFile::decodeName(QByteArray::fromStdString(*path)),
                                        FromBytes(read.reason)));
    return;
  }
  const run::JournalCounts counts = run::CountChanges(journal);
  const QString question = QStringLiteral(
                               "Undo the last run on %1?\n\nThis takes back %2 renames and %3 flag "
                               "changes, last first. An entry changed since the run is left alone.")
                               .arg(FromBytes(journal.header.pattern))
                               .arg(counts.renames)
                               .arg(counts.attributeChanges);
  if (!dialogs_.AskYesNo(this, question)) return;

  const run::JournalPlace place;
  platform::Status started;
  std::unique_ptr<run::JournalWriter> own =
      run::StartJournal(place, run::NewJournalHeader(*path, true), started);
  if (!own) {
    dialogs_.ShowFailure(this, QStringLiteral("The undo did not start: its journal cannot be "
                                              "written (%1). Nothing was changed.")
                                   .arg(FromBytes(started.reason)));
    return;
  }
  LogView& memo = form2_.Memo1();
  memo.clear();
  form2_.hide();
  DisableForRun();
  ShownLogSink log;
  const run::UndoResult result = run::UndoRun(journal, log, files_, own.get());
  memo.SetLog(std::move(log.shown));
  if (!result.stopped) own->MarkComplete();
  const platform::Status ended = run::EndJournal(place, std::move(own));
  RestoreAfterRun();
  form2_.show();
  if (!result.journalFailure.empty() || !ended.ok()) {
    dialogs_.ShowFailure(
        this,
        QStringLiteral("The undo's journal could no longer be written "
                       "(%1); the undo stopped.")
            .arg(FromBytes(result.journalFailure.empty() ? ended.reason : result.journalFailure)));
  }
}

void TForm1::DisableForRun() {
  const Ui::Form1& c = *ui_;
  // Edit7 stays as it is: the restore table only ever enables it.
  SetEnabled({c.Button1,    c.Button2,    c.Button3,    c.Button4,    c.Button5,    c.Edit1,
              c.Edit2,      c.Edit3,      c.Edit4,      c.Edit5,      c.Edit6,      c.CheckBox1,
              c.CheckBox2,  c.CheckBox3,  c.CheckBox4,  c.CheckBox5,  c.CheckBox6,  c.CheckBox7,
              c.CheckBox8,  c.CheckBox9,  c.CheckBox10, c.CheckBox12, c.CheckBox13, c.CheckBox14,
              c.CheckBox15, c.CheckBox16, c.CheckBox17, c.CheckBox18, c.CheckBox19, c.ComboBox1,
              c.UpDown1,    c.UpDown2},
             false);
}

void TForm1::RestoreAfterRun() {
  const Ui::Form1& c = *ui_;
  // Not the click rules: the name fields come back whatever their boxes say, each spinner
  // follows its own cut box alone, and CheckBox18 stays disabled.
  SetEnabled({c.Button1, c.Button2, c.Button3, c.Button4, c.Button5, c.Edit1, c.Edit2, c.Edit3,
              c.Edit4, c.Edit5, c.Edit6, c.CheckBox10, c.CheckBox12},
             true);
  SetEnabled({c.CheckBox1, c.CheckBox2, c.CheckBox3, c.CheckBox4, c.CheckBox5, c.CheckBox6,
              c.CheckBox7, c.CheckBox8, c.CheckBox9},
             c.CheckBox10->isChecked());
  SetEnabled({c.CheckBox13, c.CheckBox14, c.CheckBox15, c.CheckBox16, c.CheckBox17, c.CheckBox19,
              c.ComboBox1},
             c.CheckBox12->isChecked());
  c.UpDown1->setEnabled(c.CheckBox17->isChecked());
  c.UpDown2->setEnabled(c.CheckBox19->isChecked());
  if (c.CheckBox19->isChecked()) c.Edit7->setEnabled(true);
}

void TForm1::ModifyAttrCheck() {
  const Ui::Form1& c = *ui_;
  SetEnabled({c.CheckBox1, c.CheckBox2, c.CheckBox3, c.CheckBox4, c.CheckBox5, c.CheckBox6,
              c.CheckBox7, c.CheckBox8, c.CheckBox9},
             c.CheckBox10->isChecked());
}

void TForm1::ModifyNameCheck() {
  const Ui::Form1& c = *ui_;
  const bool modifyName = c.CheckBox12->isChecked();
  SetEnabled({c.CheckBox13, c.CheckBox14, c.CheckBox15, c.CheckBox16, c.CheckBox17, c.CheckBox19,
              c.Edit2, c.Edit3, c.Edit4, c.ComboBox1},
             modifyName);
  if (c.CheckBox17->isChecked()) SetEnabled({c.Edit5, c.UpDown1}, modifyName);
  if (c.CheckBox19->isChecked()) SetEnabled({c.Edit7, c.UpDown2}, modifyName);
}

void TForm1::cutfirstCheck() {
  SetEnabled({ui_->Edit5, ui_->UpDown1}, ui_->CheckBox17->isChecked());
}

void TForm1::cutlastCheck() {
  SetEnabled({ui_->Edit7, ui_->UpDown2}, ui_->CheckBox19->isChecked());
}

void TForm1::browse() {
  if (const std::optional<QString> chosen = AskFileName(OpenDialog1)) ui_->Edit1->setText(*chosen);
}

void TForm1::Button2Click() {
  // The last character goes before the first test, so a pattern ending in "/" loses that
  // folder too.
  QString text = ui_->Edit1->text();
  do {
    text.chop(1);
  } while (!text.isEmpty() && !text.endsWith(u'/'));
  ui_->Edit1->setText(text + QStringLiteral("*.*"));
}

void TForm1::changeCut() { ui_->Edit5->setText(QString::number(ui_->UpDown1->value())); }

void TForm1::changeCut2() { ui_->Edit7->setText(QString::number(ui_->UpDown2->value())); }

std::optional<QString> TForm1::AskFileName(const FileDialog& dialog) {
  FileDialog asked = dialog;
  if (asked.initialFolder.isEmpty() && startInCurrentFolder_) {
    asked.initialFolder = QDir::currentPath();
  }
  return dialogs_.AskFileName(this, asked);
}

void TForm1::SaveProfile() {
  startInCurrentFolder_ = true;
  const std::optional<QString> path = AskFileName(SaveDialog1);
  if (!path) return;
  const platform::Status saved =
      profile::SaveProfileFile(FileNameBytes(*path), ProfileFromControls());
  if (!saved.ok()) {
    dialogs_.ShowFailure(this, QStringLiteral("The profile \"%1\" could not be saved: %2.")
                                   .arg(*path, FromBytes(saved.reason)));
  }
}

void TForm1::LoadProfile() {
  startInCurrentFolder_ = true;
  const std::optional<QString> path = AskFileName(OpenDialog2);
  if (path) LoadProfileFrom(*path);
}

void TForm1::LoadProfileFrom(const QString& path) {
  // The window ends as if this file had been chosen in Load profile's dialog.
  startInCurrentFolder_ = true;
  // Read whole before any control changes, so that a file that cannot be used leaves the
  // window exactly as it was.
  profile::Profile loaded;
  const platform::Status read = profile::LoadProfileFile(FileNameBytes(path), loaded);
  if (!read.ok()) {
    dialogs_.ShowFailure(this, QStringLiteral("The profile \"%1\" could not be loaded: %2.")
                                   .arg(path, FromBytes(read.reason)));
    return;
  }
  PutIntoControls(loaded);
}

std::array<QCheckBox*, profile::kFlagCount> TForm1::ProfileBoxes() const {
  const Ui::Form1& c = *ui_;
  return {c.CheckBox1,  c.CheckBox2,  c.CheckBox3,  c.CheckBox4,  c.CheckBox5,  c.CheckBox6,
          c.CheckBox7,  c.CheckBox8,  c.CheckBox9,  c.CheckBox10, c.CheckBox12, c.CheckBox13,
          c.CheckBox14, c.CheckBox15, c.CheckBox16, c.CheckBox17, c.CheckBox18, c.CheckBox19};
}

profile::Profile TForm1::ProfileFromControls() const {
  const Ui::Form1& c = *ui_;
  profile::Profile saved;
  const auto boxes = ProfileBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) saved.flags[i] = boxes[i]->isChecked();
  saved.texts = {ToBytes(c.Edit1->text()), ToBytes(c.Edit2->text()), ToBytes(c.Edit3->text()),
                 ToBytes(c.Edit4->text()), ToBytes(c.Edit5->text()), ToBytes(c.Edit6->text()),
                 ToBytes(c.Edit7->text())};
  return saved;
}

void TForm1::PutIntoControls(const profile::Profile& loaded) {
  const Ui::Form1& c = *ui_;
  // One box at a time in file order: each governing box whose tick changes runs its rule
  // before the next box is set, and the last rule to touch a control decides its state.
  const auto boxes = ProfileBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(loaded.flags[i]);

  c.Edit1->setText(FromBytes(loaded.texts[profile::kPattern]));
  OpenDialog1.initialFolder = FolderOfPattern(c.Edit1->text());

  // The spinners keep their positions: the next press continues from there.
  c.Edit2->setText(FromBytes(loaded.texts[profile::kPrefix]));
  c.Edit3->setText(FromBytes(loaded.texts[profile::kSuffix]));
  c.Edit4->setText(FromBytes(loaded.texts[profile::kPostfix]));
  c.Edit5->setText(FromBytes(loaded.texts[profile::kCutFirstCount]));
  c.Edit6->setText(FromBytes(loaded.texts[profile::kRemoveText]));
  c.Edit7->setText(FromBytes(loaded.texts[profile::kCutLastCount]));
}

}  // namespace quindova::ui
