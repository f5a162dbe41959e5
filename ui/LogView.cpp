#include "ui/LogView.h"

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
#include <string_view>
#include <utility>

namespace quindova::ui {

namespace {

// Room around the text, as the toolkit's text fields leave it.
constexpr int kMargin = 4;

QString FromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

int HeightOf(const QTextLayout& layout) {
  return static_cast<int>(std::ceil(layout.boundingRect().height()));
}

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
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

void LogView::SetLog(std::shared_ptr<const run::ShownLog> log) {
  log_ = log ? std::move(log) : std::make_shared<const run::ShownLog>();
  anchor_ = cursor_ = Position{};
  selecting_ = false;
  UpdateScrollRange();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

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
}

QString LogView::LineText(std::size_t line) const { return FromUtf8(log_->Line(line)); }

std::unique_ptr<QTextLayout> LogView::LayOut(std::size_t line) const {
  auto layout = std::make_unique<QTextLayout>(LineText(line), font(), viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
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
  bar.setPageStep(std::max(1, height / std::max(1, fontMetrics().lineSpacing())));
}

void LogView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  const auto [from, to] = std::minmax(anchor_, cursor_);
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  int y = kMargin;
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
  UpdateScrollRange();
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateScrollRange();
}

void LogView::scrollContentsBy(int /*dx*/, int /*dy*/) { viewport()->update(); }

LogView::Position LogView::PositionAt(QPoint point) const {
  if (LineCount() == 0) return {};
  int y = kMargin;
  for (std::size_t line = FirstShownLine();; ++line) {
    const std::unique_ptr<QTextLayout> layout = LayOut(line);
    const int height = HeightOf(*layout);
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
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  selecting_ = true;
  viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  ScrollToShow(event->position().toPoint().y());
  cursor_ = PositionAt(event->position().toPoint());
  viewport()->update();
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

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return copy();
  if (event->matches(QKeySequence::SelectAll)) return selectAll();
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

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copyAction = menu.addAction(tr("&Copy"), this, &LogView::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(HasSelection());
  QAction* selectAllAction = menu.addAction(tr("Select All"), this, &LogView::selectAll);
  selectAllAction->setShortcut(QKeySequence::SelectAll);
  selectAllAction->setEnabled(LineCount() > 0);
  if (!extraActions_.isEmpty()) {
    menu.addSeparator();
    menu.addActions(extraActions_);
  }
  menu.exec(event->globalPos());
}

}  // namespace quindova::ui
