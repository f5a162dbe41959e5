// quindova-bench-window FOLDER [ROUNDS] [--no-walk | --preview]: how the windows fare
// during and after a run. Drives
// the real windows (offscreen works): fills the pattern field with FOLDER/*.*, presses
// Apply, and waits for the log memo's first paint. Reports, as medians of the rounds:
//   - the walk's own time, measured apart by the same run with a sink that only collects
//     its lines (the rounds alternate the two so both see the same caches);
//   - the time from the walk's end to the log painted: the main window's title returns to
//     "Quindova" the moment the walk is over, and the memo's first paint after it ends the
//     span; also Apply-to-painted minus the walk, the older, indirect figure;
//   - the longest gap between two ticks of a 20 ms timer on the window thread from Apply to
//     the log painted: how long the window thread was ever kept from its events;
// and the process's peak resident memory. --no-walk leaves out the walk measured apart, so
// that the peak is the windows' own. The run lists only (Modify name off, nothing
// accepted), so FOLDER stays as it was.
//
// quindova-bench-window --accessible LINES: the log memo's text as assistive technology asks
// for it, over a log of LINES lines like a run's: the time to the character count (the first
// question, which indexes the lines) and to a line at an offset near the end.
//
// --preview measures the preview instead, with a prefix to add so that every line is a
// rename (nothing changes on disk): from F5 (which computes at once, as the end of the pause
// after a change does) to the first lines painted and to all lines shown, and the longest
// gap of the window thread meanwhile; then the same from a change to the prefix field, whose
// span includes the pause.

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "form/Dialogs.h"
#include "run/RunBatch.h"
#include "run/ShownLog.h"
#include "ui/LogView.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

using quindova::run::LogSink;
using quindova::run::RunOptions;

// Nobody to ask: the benchmark presses no button that opens a dialog.
class NoDialogs final : public quindova::form::Dialogs {
 public:
  std::optional<std::string> AskFileName(const quindova::form::FileDialog&) override {
    return std::nullopt;
  }
  void ShowFailure(const std::string&) override {}
  bool AskYesNo(const std::string&, bool) override { return false; }
};

// Notes when a widget is next painted, or next given the title "Quindova".
class EventWatch final : public QObject {
 public:
  EventWatch(QElapsedTimer& clock, QEvent::Type type) : clock_(clock), type_(type) {}
  void Arm() { seenAt_ = -1; }
  qint64 SeenAt() const { return seenAt_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == type_ && seenAt_ < 0 &&
        (type_ != QEvent::WindowTitleChange ||
         static_cast<QWidget*>(watched)->windowTitle() == QStringLiteral("Quindova"))) {
      seenAt_ = clock_.nsecsElapsed();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer& clock_;
  const QEvent::Type type_;
  qint64 seenAt_ = -1;
};

// What every front end does at the least with the lines: keep them.
class CollectingSink final : public LogSink {
 public:
  void AppendLine(std::string_view line) override {
    text_.append(line);
    text_.push_back('\n');
    ++lines_;
  }
  std::size_t lines() const { return lines_; }

 private:
  std::string text_;
  std::size_t lines_ = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The process's peak resident memory in MB, from the kernel's own account.
double PeakMegabytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
  }
  return -1;
}

// Notes when the memo is first painted showing another log than `before`.
class NewLogWatch final : public QObject {
 public:
  NewLogWatch(QElapsedTimer& clock, const quindova::form::Form1Logic& logic)
      : clock_(clock), logic_(logic) {}
  void Arm() {
    before_ = logic_.Log().get();
    seenAt_ = -1;
  }
  qint64 SeenAt() const { return seenAt_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && seenAt_ < 0 && logic_.Log().get() != before_ &&
        logic_.Log()->LineCount() > 0) {
      seenAt_ = clock_.nsecsElapsed();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer& clock_;
  const quindova::form::Form1Logic& logic_;
  const void* before_ = nullptr;
  qint64 seenAt_ = -1;
};

int BenchAccessible(long lines) {
  quindova::run::ShownLog log;
  for (long i = 0; i < lines; ++i) {
    log.Append("/home/user/photos/2024/holiday/IMG_" + std::to_string(100000 + i) +
               ".JPG  renamed to x_IMG_" + std::to_string(100000 + i) + ".JPG");
  }
  quindova::ui::LogView view;
  view.resize(400, 300);
  view.show();
  view.SetLog(std::move(log));
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&view);
  QAccessibleTextInterface* text = face ? face->textInterface() : nullptr;
  if (text == nullptr) {
    std::fprintf(stderr, "quindova-bench-window: the log has no text interface\n");
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  const int count = text->characterCount();
  const qint64 counted = clock.nsecsElapsed();
  int start = 0, end = 0;
  const QString line = text->textAtOffset(count - 10, QAccessible::LineBoundary, &start, &end);
  const qint64 lineRead = clock.nsecsElapsed() - counted;
  std::printf(
      "%ld lines, %d characters: character count %.1f ms, a line near the end %.3f ms "
      "(%lld characters)\n",
      lines, count, counted / 1e6, lineRead / 1e6, static_cast<long long>(line.size()));
  return 0;
}

int BenchPreview(QApplication& application, quindova::ui::TForm1& form1,
                 quindova::ui::TForm2& form2, int rounds) {
  using quindova::form::Control;
  quindova::form::Form1Logic& logic = form1.Logic();
  logic.UserSetsTick(Control::CheckBox12, true);
  logic.UserSetsTick(Control::CheckBox13, true);
  logic.UserSetsText(Control::Edit2, "x_");
  application.processEvents();

  QElapsedTimer clock;
  clock.start();
  NewLogWatch painted(clock, logic);
  form2.Memo1().viewport()->installEventFilter(&painted);
  std::vector<qint64> ticks;
  QTimer ticker;
  ticker.setInterval(20);
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });

  // One preview from `start` (F5, or a change to the prefix): the times to the first lines
  // painted and to all lines, and the longest gap between two ticks, in ms.
  const auto measure = [&](const std::function<void()>& start, std::vector<double>& first,
                           std::vector<double>& all, std::vector<double>& gaps) {
    painted.Arm();
    ticks.clear();
    const qint64 begun = clock.nsecsElapsed();
    ticks.push_back(begun);
    ticker.start();
    start();
    while ((logic.PreviewPending() || painted.SeenAt() < 0) &&
           clock.nsecsElapsed() - begun < 120'000'000'000) {
      application.processEvents(QEventLoop::AllEvents, 50);
    }
    const qint64 done = clock.nsecsElapsed();
    ticker.stop();
    ticks.push_back(done);
    qint64 longest = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      longest = std::max(longest, ticks[i] - ticks[i - 1]);
    }
    first.push_back((painted.SeenAt() - begun) / 1e6);
    all.push_back((done - begun) / 1e6);
    gaps.push_back(longest / 1e6);
  };

  std::vector<double> firstF5, allF5, gapsF5, firstChange, allChange, gapsChange;
  for (int round = 0; round < rounds; ++round) {
    measure([&] { logic.UserPressesKey(std::nullopt, quindova::form::Key::kF5); }, firstF5, allF5,
            gapsF5);
    const char* prefix = round % 2 ? "x_" : "y_";
    measure([&] { logic.UserSetsText(Control::Edit2, prefix); }, firstChange, allChange,
            gapsChange);
  }
  std::printf(
      "preview of %zu lines (%s); medians of %d rounds: F5 to first lines painted %.0f ms, "
      "to all lines %.0f ms, longest window-thread gap %.0f ms (worst %.0f ms); a change to "
      "the prefix (with its pause) to first lines %.0f ms, to all lines %.0f ms, gap %.0f ms "
      "(worst %.0f ms); peak memory %.0f MB\n",
      logic.Log()->LineCount(), logic.LogTitle().c_str(), rounds, Median(firstF5), Median(allF5),
      Median(gapsF5), *std::max_element(gapsF5.begin(), gapsF5.end()), Median(firstChange),
      Median(allChange), Median(gapsChange),
      *std::max_element(gapsChange.begin(), gapsChange.end()), PeakMegabytes());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: quindova-bench-window FOLDER [ROUNDS] [--no-walk | --preview]\n");
    return 2;
  }
  if (argc > 2 && std::string(argv[1]) == "--accessible")
    return BenchAccessible(std::atol(argv[2]));
  const std::string pattern = std::string(argv[1]) + "/*.*";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool walkApart = !(argc > 3 && std::string(argv[3]) == "--no-walk");
  const bool preview = argc > 3 && std::string(argv[3]) == "--preview";

  NoDialogs dialogs;
  quindova::ui::TForm2 form2;
  quindova::ui::TForm1 form1(form2, dialogs);
  form1.show();
  auto* edit1 = form1.findChild<QLineEdit*>(QStringLiteral("Edit1"));
  if (!edit1) {
    std::fprintf(stderr, "quindova-bench-window: no pattern field Edit1\n");
    return 1;
  }
  edit1->setText(QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size())));
  quindova::ui::LogView& memo = form2.Memo1();
  // As in use, the main window has been shown and painted before Apply is pressed.
  application.processEvents();
  if (preview) return BenchPreview(application, form1, form2, rounds);

  QElapsedTimer clock;
  clock.start();
  EventWatch painted(clock, QEvent::Paint);
  memo.viewport()->installEventFilter(&painted);
  EventWatch walkEnded(clock, QEvent::WindowTitleChange);
  form1.installEventFilter(&walkEnded);

  std::vector<qint64> ticks;
  QTimer ticker;
  ticker.setInterval(20);
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });

  std::vector<double> walks, afterWalks, indirect, gaps;
  std::size_t lines = 0;
  for (int round = 0; round < rounds; ++round) {
    RunOptions options;
    options.pattern = pattern;
    double walk = 0;
    if (walkApart) {
      CollectingSink sink;
      const qint64 walkStart = clock.nsecsElapsed();
      quindova::run::RunBatch(options, sink);
      walk = (clock.nsecsElapsed() - walkStart) / 1e9;
      lines = sink.lines();
    }

    painted.Arm();
    walkEnded.Arm();
    ticks.clear();
    const qint64 applyStart = clock.nsecsElapsed();
    ticks.push_back(applyStart);
    ticker.start();
    form1.apply();
    while (painted.SeenAt() < 0 && clock.nsecsElapsed() - applyStart < 120'000'000'000) {
      application.processEvents(QEventLoop::AllEvents, 50);
    }
    ticker.stop();
    if (painted.SeenAt() < 0 || walkEnded.SeenAt() < 0) {
      std::fprintf(stderr, "quindova-bench-window: the log window was never painted\n");
      return 1;
    }
    if (!walkApart) lines = memo.LineCount();
    if (memo.LineCount() != lines) {
      std::fprintf(stderr, "quindova-bench-window: the memo shows %zu lines, the run gave %zu\n",
                   memo.LineCount(), lines);
      return 1;
    }
    ticks.push_back(painted.SeenAt());
    qint64 longest = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      longest = std::max(longest, ticks[i] - ticks[i - 1]);
    }
    walks.push_back(walk);
    afterWalks.push_back((painted.SeenAt() - walkEnded.SeenAt()) / 1e9);
    indirect.push_back((painted.SeenAt() - applyStart) / 1e9 - walk);
    gaps.push_back(longest / 1e6);
  }
  std::printf(
      "%zu lines; medians of %d rounds: walk %.3f s, walk's end to log painted %.3f s "
      "(Apply to painted minus the walk: %.3f s), longest window-thread gap %.0f ms "
      "(worst round %.0f ms); peak memory %.0f MB%s\n",
      lines, rounds, Median(walks), Median(afterWalks), Median(indirect), Median(gaps),
      *std::max_element(gaps.begin(), gaps.end()), PeakMegabytes(),
      walkApart ? " (with the walk measured apart)" : "");
  return 0;
}
