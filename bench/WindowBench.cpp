// quindova-bench-window FOLDER [ROUNDS]: how long the log window takes, after a run's walk
// has ended, to show the run's log. Drives the real windows (offscreen works): fills the
// pattern field with FOLDER/*.*, presses Apply, and waits for the memo's first paint. The
// walk's own time is measured apart, by the same run with a sink that only collects its
// lines, and taken off; the rounds alternate the two so both see the same caches. The run
// lists only (Modify name off, nothing accepted), so FOLDER stays as it was.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "run/RunBatch.h"
#include "ui/Dialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

using quindova::run::LogSink;
using quindova::run::RunOptions;

// Nobody to ask: the benchmark presses no button that opens a dialog.
class NoDialogs final : public quindova::ui::Dialogs {
 public:
  std::optional<QString> AskFileName(QWidget*, const quindova::ui::FileDialog&) override {
    return std::nullopt;
  }
  void ShowFailure(QWidget*, const QString&) override {}
  bool Confirm(QWidget*, const QString&) override { return false; }
};

// Notes when a widget is next painted.
class PaintWatch final : public QObject {
 public:
  explicit PaintWatch(QElapsedTimer& clock) : clock_(clock) {}
  void Arm() { paintedAt_ = -1; }
  qint64 PaintedAt() const { return paintedAt_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && paintedAt_ < 0) paintedAt_ = clock_.nsecsElapsed();
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer& clock_;
  qint64 paintedAt_ = -1;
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

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: quindova-bench-window FOLDER [ROUNDS]\n");
    return 2;
  }
  const std::string pattern = std::string(argv[1]) + "/*.*";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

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
  QPlainTextEdit& memo = form2.Memo1();

  QElapsedTimer clock;
  clock.start();
  PaintWatch watch(clock);
  memo.viewport()->installEventFilter(&watch);

  std::vector<double> walks, applies, afterWalks;
  std::size_t lines = 0;
  for (int round = 0; round < rounds; ++round) {
    RunOptions options;
    options.pattern = pattern;
    CollectingSink sink;
    const qint64 walkStart = clock.nsecsElapsed();
    quindova::run::RunBatch(options, sink);
    const double walk = (clock.nsecsElapsed() - walkStart) / 1e9;
    lines = sink.lines();

    watch.Arm();
    const qint64 applyStart = clock.nsecsElapsed();
    form1.apply();
    while (watch.PaintedAt() < 0 && clock.nsecsElapsed() - applyStart < 60'000'000'000) {
      application.processEvents(QEventLoop::AllEvents, 50);
    }
    if (watch.PaintedAt() < 0) {
      std::fprintf(stderr, "quindova-bench-window: the log window was never painted\n");
      return 1;
    }
    if (static_cast<std::size_t>(memo.document()->blockCount()) != lines) {
      std::fprintf(stderr, "quindova-bench-window: the memo shows %d lines, the run gave %zu\n",
                   memo.document()->blockCount(), lines);
      return 1;
    }
    const double shown = (watch.PaintedAt() - applyStart) / 1e9;
    walks.push_back(walk);
    applies.push_back(shown);
    afterWalks.push_back(shown - walk);
  }
  std::printf(
      "%zu lines; medians of %d rounds: walk %.3f s, Apply to log painted %.3f s, "
      "after the walk %.3f s (target < 0.5 s)\n",
      lines, rounds, Median(walks), Median(applies), Median(afterWalks));
  return 0;
}
