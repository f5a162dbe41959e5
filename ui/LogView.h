#pragma once
// The log memo: a read-only view of a run's lines that lays out only the lines on screen, so
// that a million lines cost their text and an index of where each starts, nothing per line
// up front. Lines wrap at the view's width; text can be selected with the mouse or all at
// once and copied.

#include <QAbstractScrollArea>
#include <QList>
#include <QRect>
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "run/ShownLog.h"

class QAction;
class QMenu;
class QTextLayout;

namespace quindova::ui {

class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);
  ~LogView() override;

  // Shows `log` in place of what was shown, scrolled to its first line, nothing selected.
  // The log is shared, never copied: the window logic keeps the same lines.
  void SetLog(std::shared_ptr<const run::ShownLog> log);
  void SetLog(run::ShownLog log);
  // Shows `log` in place of what was shown, as a refreshed preview: the same lines stay on
  // screen where they were, as far as the new log has them; nothing selected.
  void RefreshLog(std::shared_ptr<const run::ShownLog> log);
  // The log shown has grown at its end: its new lines can be scrolled to, the rest stays.
  void LogGrew();
  void clear() { SetLog(run::ShownLog()); }
  // The same from a text whose lines are separated by '\n'.
  void setPlainText(const QString& text);

  std::size_t LineCount() const { return log_->LineCount(); }
  // Every line, separated by '\n'.
  QString toPlainText() const;
  QString SelectedText() const;
  bool isReadOnly() const { return true; }

  // Adds `action` to the context menu, after Copy and Select All; the view does not own it.
  void AddContextAction(QAction* action) { extraActions_.append(action); }

  // --- The text as assistive technology reads it: offsets count UTF-16 units through the
  // lines joined by '\n'. The index of where each line starts is made on the first question
  // after a log is shown, from the lines' lengths alone; no text is joined.
  qint64 CharacterCount() const;
  // The text from `from` to `to` (clamped to the text).
  QString TextRange(qint64 from, qint64 to) const;
  // The line that holds `offset`, and where that line starts and ends (before its '\n').
  std::size_t LineAtOffset(qint64 offset) const;
  qint64 LineStart(std::size_t line) const;
  qint64 LineEnd(std::size_t line) const;
  QString Line(std::size_t line) const { return LineText(line); }
  qint64 CaretOffset() const { return OffsetOf(cursor_); }
  qint64 AnchorOffset() const { return OffsetOf(anchor_); }
  // Selects from `anchor` to `caret` (the same offset for none) and scrolls the caret's line
  // into view.
  void SetSelection(qint64 anchor, qint64 caret);
  // Where the character at `offset` is drawn, in the viewport's coordinates; empty while its
  // line is not on screen.
  QRect CharacterRect(qint64 offset) const;
  // The offset of the character under `point` (viewport coordinates).
  qint64 OffsetAt(QPoint point) const { return OffsetOf(PositionAt(point)); }
  // Scrolls so that the line holding `offset` is shown.
  void ScrollToOffset(qint64 offset);

 public slots:
  void copy() const;
  void selectAll();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // A place in the text: a line and a position in its characters (UTF-16 units).
  struct Position {
    std::size_t line = 0;
    int column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
  };

  // Shows `log` from `firstLine` on, with nothing selected, and tells assistive technology.
  void ShowLog(std::shared_ptr<const run::ShownLog> log, int firstLine);
  QString LineText(std::size_t line) const;
  std::unique_ptr<QTextLayout> LayOut(std::size_t line) const;
  std::size_t FirstShownLine() const;
  void UpdateScrollRange();
  Position PositionAt(QPoint point) const;
  QString TextBetween(Position from, Position to) const;
  bool HasSelection() const { return anchor_ != cursor_; }
  void ScrollToShow(int y);
  void ShowContextMenu(QPoint globalPosition);
  const std::vector<qint64>& LineStarts() const;
  qint64 OffsetOf(Position position) const;
  Position PositionOf(qint64 offset) const;
  // Tell assistive technology what changed.
  void AnnounceSelection() const;
  void AnnounceNewLog(const QString& oldText, qint64 oldCount) const;

  std::shared_ptr<const run::ShownLog> log_ = std::make_shared<const run::ShownLog>();
  Position anchor_;
  Position cursor_;
  bool selecting_ = false;
  QList<QAction*> extraActions_;
  // Where each shown line starts in the joined text, one more for the end; made when first
  // asked for, dropped with the log.
  mutable std::vector<qint64> lineStarts_;
};

}  // namespace quindova::ui
