/*
 * Draws a log straight from its stored lines, laying out lines as they are needed, and handles
 * scrolling, selection, copying and the context menu. The scroll bar counts log lines, so its
 * value is the first line drawn; painting, hit testing and caret placement walk down from there
 * using the same layouts and heights. A selection is a pair of line and column positions, with
 * columns in UTF-16 units. Assistive technology sees the lines as one string joined by '\n', whose
 * offsets come from a table of line starts, built on demand and dropped when the log changes.
 */
#include "ui/LogView.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "ui/LogViewAccessible.h"

namespace quindova::ui {

namespace {

// Room around the text, as the toolkit's text fields leave it.
constexpr int kMargin = 4;

QString FromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A log this long or shorter is sent whole with the notice that the shown text changed; a
// longer one is announced as changed without its text, which the reader then asks for.
constexpr qint64 kAnnouncedText = 1 << 16;

// The UTF-16 units of valid UTF-8 `bytes`: one per character, two for one beyond the BMP.
qint64 Utf16Length(std::string_view bytes) {
  qint64 units = 0;
  std::size_t at = 0;
  // Names are mostly ASCII: eight bytes without a high bit are eight units.
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, bytes.data() + at, 8);
    // The first non-ASCII byte ends the fast loop for good; the loop below counts everything from
    // this block on.
    if ((eight & 0x8080808080808080u) != 0) break;
    units += 8;
  }
  for (; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    // Continuation bytes (10xxxxxx) add nothing, a lead byte adds one, and a lead of 0xF0 or more
    // a second for the surrogate pair: the two bytes of é give 1, a four-byte emoji gives 2.
    units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
  }
  return units;
}

// Rounded up to whole pixels in this one place, so that painting, hit testing and the scroll range
// stack lines at the same heights.
int HeightOf(const QTextLayout& layout) {
  return static_cast<int>(std::ceil(layout.boundingRect().height()));
}

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  // The lines are drawn, not held in a text control: the view tells assistive technology its
  // text itself.
  QAccessible::installFactory(LogViewAccessibleFactory);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  // Lines wrap at the view's width, so there is never anything to scroll to sideways; the
  // bar stays, inert, as a memo with both bars shows it.
  horizontalScrollBar()->setRange(0, 0);
}

LogView::~LogView() = default;

void LogView::SetLog(run::ShownLog log) {
  SetLog(std::make_shared<const run::ShownLog>(std::move(log)));
}

void LogView::SetLog(std::shared_ptr<const run::ShownLog> log) { ShowLog(std::move(log), 0); }

// Keeps the first shown line where it was; if the new log is too short for that, the scroll bar
// limits it to its new end.
void LogView::RefreshLog(std::shared_ptr<const run::ShownLog> log) {
  ShowLog(std::move(log), verticalScrollBar()->value());
}

void LogView::ShowLog(std::shared_ptr<const run::ShownLog> log, int firstLine) {
  const bool announced = QAccessible::isActive();
  // The old text and its length must be read before log_ is replaced. They are gathered only when
  // assistive technology is listening, as joining the lines costs time.
  const qint64 oldCount = announced ? CharacterCount() : 0;
  const QString oldText = announced && oldCount <= kAnnouncedText ? toPlainText() : QString();
  // A null log becomes an empty one, so the other methods can use log_ without a check.
  log_ = log ? std::move(log) : std::make_shared<const run::ShownLog>();
  lineStarts_.clear();
  // The old positions may name lines or columns that the new log does not have.
  anchor_ = cursor_ = Position{};
  selecting_ = false;
  // The range has to come before the value, because the bar clamps a value to the range it has at
  // that moment.
  UpdateScrollRange();
  verticalScrollBar()->setValue(firstLine);
  viewport()->update();
  if (announced) AnnounceNewLog(oldText, oldCount);
}

// For lines added to the log already shown. Selection and scroll position stay, since both name
// lines by number; only the line starts and the scroll range go stale.
void LogView::LogGrew() {
  lineStarts_.clear();
  UpdateScrollRange();
  viewport()->update();
  QAccessibleEvent grown(this, QAccessible::VisibleDataChanged);
  QAccessible::updateAccessibility(&grown);
}

// Splits at each '\n', so "a\n" gives two lines, the second empty, while an empty text gives no
// lines at all.
void LogView::setPlainText(const QString& text) {
  run::ShownLog log;
  if (!text.isEmpty()) {
    const QByteArray bytes = text.toUtf8();
    const std::string_view all(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::size_t from = 0;
    for (;;) {
      const std::size_t end = all.find('\n', from);
      log.Append(all.substr(from, end == std::string_view::npos ? end : end - from));
      if (end == std::string_view::npos) break;
      from = end + 1;
    }
  }
  SetLog(std::move(log));
}

QString LogView::toPlainText() const {
  if (LineCount() == 0) return {};
  return TextBetween(Position{},
                     Position{LineCount() - 1, static_cast<int>(LineText(LineCount() - 1).size())});
}

QString LogView::SelectedText() const {
  if (!HasSelection()) return {};
  // After a drag upwards the caret stands before the anchor, so the two are put in order first.
  const auto [from, to] = std::minmax(anchor_, cursor_);
  return TextBetween(from, to);
}

// The lines' text from `from` to `to`, lines separated by '\n'.
QString LogView::TextBetween(Position from, Position to) const {
  QString text;
  for (std::size_t line = from.line; line <= to.line; ++line) {
    const QString whole = LineText(line);
    const int start = line == from.line ? from.column : 0;
    const int end = line == to.line ? to.column : static_cast<int>(whole.size());
    if (line != from.line) text += u'\n';
    text += QStringView(whole).mid(start, end - start);
  }
  return text;
}

void LogView::copy() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void LogView::selectAll() {
  if (LineCount() == 0) return;
  anchor_ = Position{};
  cursor_ = Position{LineCount() - 1, static_cast<int>(LineText(LineCount() - 1).size())};
  viewport()->update();
  AnnounceSelection();
}

QString LogView::LineText(std::size_t line) const { return FromUtf8(log_->Line(line)); }

// Breaks one log line into rows at the view's current width. Nothing is cached, so a change of
// font or width needs no invalidation here, but each call costs a full layout of that line.
std::unique_ptr<QTextLayout> LogView::LayOut(std::size_t line) const {
  auto layout = std::make_unique<QTextLayout>(LineText(line), font(), viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  // At least 1, as a view narrower than its two margins would give a negative width.
  const qreal width = std::max(1, viewport()->width() - 2 * kMargin);
  qreal y = 0;
  layout->beginLayout();
  for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
    row.setLineWidth(width);
    row.setPosition(QPointF(0, y));
    y += row.height();
  }
  layout->endLayout();
  return layout;
}

std::size_t LogView::FirstShownLine() const {
  return static_cast<std::size_t>(verticalScrollBar()->value());
}

// The bar counts lines: its end is the first line of the last screenful, found by laying out
// lines from the end up, so that dragging it to the end shows the last line at the bottom.
void LogView::UpdateScrollRange() {
  const std::size_t count = LineCount();
  const int height = viewport()->height() - 2 * kMargin;
  std::size_t fitting = 0;
  int used = 0;
  // Stops at the first line that does not fit, so the cost depends on the height of the view and
  // not on the length of the log.
  while (fitting < count) {
    const int next = HeightOf(*LayOut(count - 1 - fitting));
    if (used + next > height) break;
    used += next;
    ++fitting;
  }
  const std::size_t lastFirst = count - std::min(count, std::max<std::size_t>(fitting, 1));
  QScrollBar& bar = *verticalScrollBar();
  bar.setRange(0, static_cast<int>(lastFirst));
  bar.setSingleStep(1);
  // A page is counted in unwrapped rows of text, while the bar moves by whole log lines, which may
  // take several rows each.
  bar.setPageStep(std::max(1, height / std::max(1, fontMetrics().lineSpacing())));
}

void LogView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  const auto [from, to] = std::minmax(anchor_, cursor_);
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  int y = kMargin;
  // Goes on until a line would start below the view, so the last one drawn may be cut off at the
  // bottom.
  for (std::size_t line = FirstShownLine(); line < LineCount() && y < viewport()->height();
       ++line) {
    const std::unique_ptr<QTextLayout> layout = LayOut(line);
    QList<QTextLayout::FormatRange> selections;
    if (HasSelection() && from.line <= line && line <= to.line) {
      const int start = line == from.line ? from.column : 0;
      const int end = line == to.line ? to.column : static_cast<int>(layout->text().size());
      selections.append({start, end - start, selected});
    }
    layout->draw(&painter, QPointF(kMargin, y), selections);
    y += HeightOf(*layout);
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new width wraps lines differently, which changes how many fit on the last screen.
  UpdateScrollRange();
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateScrollRange();
}

void LogView::scrollContentsBy(int /*dx*/, int /*dy*/) {
  viewport()->update();
  // Other lines are on screen: a magnifier or reader that follows them asks again.
  QAccessibleEvent shown(this, QAccessible::VisibleDataChanged);
  QAccessible::updateAccessibility(&shown);
}

// Finds the text position nearest to a point in the viewport. A point above the text falls on the
// first shown line, one below it on the last line in view, so a drag outside the view still gives
// a valid position.
LogView::Position LogView::PositionAt(QPoint point) const {
  if (LineCount() == 0) return {};
  int y = kMargin;
  for (std::size_t line = FirstShownLine();; ++line) {
    const std::unique_ptr<QTextLayout> layout = LayOut(line);
    const int height = HeightOf(*layout);
    // This also ends the loop, which has no bound of its own: the log's last line or the one
    // reaching the bottom edge takes whatever point is left.
    const bool last = line + 1 == LineCount() || y + height >= viewport()->height();
    if (point.y() < y + height || last) {
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine row = layout->lineAt(i);
        if (point.y() - y < row.y() + row.height() || i + 1 == layout->lineCount()) {
          return {line, row.xToCursor(point.x() - kMargin)};
        }
      }
    }
    y += height;
  }
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  cursor_ = PositionAt(event->position().toPoint());
  // With Shift held the anchor stays, so the click extends the selection from there.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  selecting_ = true;
  viewport()->update();
  AnnounceSelection();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  // Scrolls before the position is looked up, so that the selection reaches the line just brought
  // into view.
  ScrollToShow(event->position().toPoint().y());
  const Position moved = PositionAt(event->position().toPoint());
  // Small movements within one character cause neither a repaint nor an announcement.
  if (moved == cursor_) return;
  cursor_ = moved;
  viewport()->update();
  AnnounceSelection();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) selecting_ = false;
}

// A drag past the top or bottom edge scrolls on by a line.
void LogView::ScrollToShow(int y) {
  QScrollBar& bar = *verticalScrollBar();
  if (y < 0) bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (y >= viewport()->height()) bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

// The keyboard's ways to the context menu, Shift+F10 and the Menu key, open it at the caret
// (or the view's corner when the caret is off screen), as the mouse's opens it at the pointer.
bool LogView::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Menu ||
        (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
      // The rectangle is in viewport coordinates and at least one pixel wide for a caret in view,
      // so an empty one means that the caret is off screen or the log is empty.
      const QRect caret = CharacterRect(CaretOffset());
      const QPoint at = caret.isEmpty() ? QPoint(kMargin, kMargin) : caret.bottomLeft();
      ShowContextMenu(viewport()->mapToGlobal(at));
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return copy();
  if (event->matches(QKeySequence::SelectAll)) return selectAll();
  // The keys below move the view and leave caret and selection where they are.
  QScrollBar& bar = *verticalScrollBar();
  switch (event->key()) {
    case Qt::Key_Up:
      return bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    case Qt::Key_Down:
      return bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    case Qt::Key_PageUp:
      return bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    case Qt::Key_PageDown:
      return bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    case Qt::Key_Home:
      return bar.triggerAction(QAbstractSlider::SliderToMinimum);
    case Qt::Key_End:
      return bar.triggerAction(QAbstractSlider::SliderToMaximum);
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) { ShowContextMenu(event->globalPos()); }

void LogView::ShowContextMenu(QPoint globalPosition) {
  QMenu menu(this);
  QAction* copyAction = menu.addAction(tr("&Copy"), this, &LogView::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(HasSelection());
  QAction* selectAllAction = menu.addAction(tr("Select All"), this, &LogView::selectAll);
  selectAllAction->setShortcut(QKeySequence::SelectAll);
  selectAllAction->setEnabled(LineCount() > 0);
  if (!extraActions_.isEmpty()) {
    menu.addSeparator();
    // The menu does not take ownership of these actions, so they outlive it and can be added again
    // next time.
    menu.addActions(extraActions_);
  }
  menu.exec(globalPosition);
}

// --- The text as assistive technology reads it ---

const std::vector<qint64>& LogView::LineStarts() const {
  // Holds a start for each line plus one entry past the end, counting a separator after every
  // line: "ab" and "c" give 0, 3, 5. Even an empty log yields one entry, so an empty table always
  // means not built yet.
  if (lineStarts_.empty()) {
    const std::size_t count = LineCount();
    lineStarts_.reserve(count + 1);
    qint64 at = 0;
    lineStarts_.push_back(at);
    for (std::size_t line = 0; line < count; ++line) {
      const auto [shared, tail] = log_->LinePieces(line);
      at += Utf16Length(shared) + Utf16Length(tail) + 1;
      lineStarts_.push_back(at);
    }
  }
  return lineStarts_;
}

// The last entry counts a separator that the joined text does not end with: 5 - 1 is 4, the length
// of "ab\nc".
qint64 LogView::CharacterCount() const { return LineCount() == 0 ? 0 : LineStarts().back() - 1; }

qint64 LogView::LineStart(std::size_t line) const { return LineStarts().at(line); }

// The offset of the line's separator, just past its last character: 2 for "ab" at the start.
qint64 LogView::LineEnd(std::size_t line) const { return LineStarts().at(line + 1) - 1; }

std::size_t LogView::LineAtOffset(qint64 offset) const {
  if (LineCount() == 0) return 0;
  const std::vector<qint64>& starts = LineStarts();
  const auto after = std::upper_bound(starts.begin(), starts.end() - 1, offset);
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - starts.begin() - 1, 0));
}

qint64 LogView::OffsetOf(Position position) const {
  if (LineCount() == 0) return 0;
  return LineStart(position.line) + position.column;
}

LogView::Position LogView::PositionOf(qint64 offset) const {
  if (LineCount() == 0) return {};
  // Offsets may come from outside the view, so those out of range are pulled to the nearest end of
  // the text.
  offset = std::clamp<qint64>(offset, 0, CharacterCount());
  const std::size_t line = LineAtOffset(offset);
  return {line, static_cast<int>(std::min(offset, LineEnd(line)) - LineStart(line))};
}

QString LogView::TextRange(qint64 from, qint64 to) const {
  if (LineCount() == 0 || to <= from) return {};
  return TextBetween(PositionOf(from), PositionOf(to));
}

void LogView::SetSelection(qint64 anchor, qint64 caret) {
  anchor_ = PositionOf(anchor);
  cursor_ = PositionOf(caret);
  ScrollToOffset(caret);
  viewport()->update();
  AnnounceSelection();
}

void LogView::ScrollToOffset(qint64 offset) {
  const std::size_t line = PositionOf(offset).line;
  QScrollBar& bar = *verticalScrollBar();
  const std::size_t first = FirstShownLine();
  const std::size_t shown = static_cast<std::size_t>(std::max(1, bar.pageStep()));
  if (line < first || line >= first + shown) bar.setValue(static_cast<int>(line));
}

// Walks down the shown lines as paintEvent does, so the rectangle matches what is drawn; a line
// that is not in view gives an empty one.
QRect LogView::CharacterRect(qint64 offset) const {
  if (LineCount() == 0) return {};
  const Position at = PositionOf(offset);
  int y = kMargin;
  for (std::size_t line = FirstShownLine(); line < LineCount() && y < viewport()->height();
       ++line) {
    const std::unique_ptr<QTextLayout> layout = LayOut(line);
    if (line == at.line) {
      const QTextLine row = layout->lineForTextPosition(at.column);
      if (!row.isValid()) return {};
      const qreal left = row.cursorToX(at.column);
      // Past the line's last character there is nothing to measure, so the caret there gets the
      // minimum width of one pixel.
      const qreal right = at.column < layout->text().size() ? row.cursorToX(at.column + 1) : left;
      return QRectF(kMargin + left, y + row.y(), std::max<qreal>(1, right - left), row.height())
          .toAlignedRect();
    }
    y += HeightOf(*layout);
  }
  return {};
}

void LogView::AnnounceSelection() const {
  if (!QAccessible::isActive()) return;
  const qint64 caret = CaretOffset();
  const qint64 anchor = AnchorOffset();
  const auto [from, to] = std::minmax(anchor, caret);
  // The accessibility events take a non-const object, though sending them changes nothing in the
  // view's own state here.
  QAccessibleTextSelectionEvent selection(const_cast<LogView*>(this), static_cast<int>(from),
                                          static_cast<int>(to));
  selection.setCursorPosition(static_cast<int>(caret));
  QAccessible::updateAccessibility(&selection);
  QAccessibleTextCursorEvent moved(const_cast<LogView*>(this), static_cast<int>(caret));
  QAccessible::updateAccessibility(&moved);
}

void LogView::AnnounceNewLog(const QString& oldText, qint64 oldCount) const {
  auto* self = const_cast<LogView*>(this);
  // Both texts must be short, since the update event carries the old and the new one whole.
  if (oldCount <= kAnnouncedText && CharacterCount() <= kAnnouncedText) {
    QAccessibleTextUpdateEvent changed(self, 0, oldText, toPlainText());
    QAccessible::updateAccessibility(&changed);
  } else {
    QAccessibleEvent changed(self, QAccessible::VisibleDataChanged);
    QAccessible::updateAccessibility(&changed);
  }
  // ShowLog has put the caret back to the start, hence offset 0.
  QAccessibleTextCursorEvent moved(self, 0);
  QAccessible::updateAccessibility(&moved);
}

}  // namespace quindova::ui
