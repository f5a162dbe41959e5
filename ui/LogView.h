#pragma once
// The log memo: a read-only view of a run's lines that lays out only the lines on screen, so
// that a million lines cost their text and an index of where each starts, nothing per line
// up front. Lines wrap at the view's width; text can be selected with the mouse or all at
// once and copied.

#include <QAbstractScrollArea>
#include <QList>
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

  QString LineText(std::size_t line) const;
  std::unique_ptr<QTextLayout> LayOut(std::size_t line) const;
  std::size_t FirstShownLine() const;
  void UpdateScrollRange();
  Position PositionAt(QPoint point) const;
  QString TextBetween(Position from, Position to) const;
  bool HasSelection() const { return anchor_ != cursor_; }
  void ScrollToShow(int y);

  std::shared_ptr<const run::ShownLog> log_ = std::make_shared<const run::ShownLog>();
  Position anchor_;
  Position cursor_;
  bool selecting_ = false;
  QList<QAction*> extraActions_;
};

}  // namespace quindova::ui
