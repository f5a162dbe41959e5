#include "ui/LogViewAccessible.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

#include "ui/LogView.h"

namespace quindova::ui {

namespace {

// The interface counts in int; a log beyond that reads as if it ended there.
int Narrow(qint64 offset) {
  return static_cast<int>(std::min<qint64>(offset, std::numeric_limits<int>::max()));
}

class LogViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LogViewAccessible(LogView* view)
      : QAccessibleWidget(view, QAccessible::EditableText), view_(*view) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.editable = false;
    state.selectableText = true;
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && view_.accessibleName().isEmpty()) {
      return QStringLiteral("Log");
    }
    return QAccessibleWidget::text(kind);
  }

  // --- QAccessibleTextInterface ---

  int characterCount() const override { return Narrow(view_.CharacterCount()); }

  QString text(int startOffset, int endOffset) const override {
    if (endOffset < 0) endOffset = characterCount();
    return view_.TextRange(startOffset, endOffset);
  }

  int cursorPosition() const override { return Narrow(view_.CaretOffset()); }
  void setCursorPosition(int position) override { view_.SetSelection(position, position); }

  int selectionCount() const override { return view_.AnchorOffset() != view_.CaretOffset(); }
  void selection(int index, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (index != 0 || selectionCount() == 0) return;
    // std::minmax hands back references, so it must be given values that outlive it.
    const qint64 anchor = view_.AnchorOffset();
    const qint64 caret = view_.CaretOffset();
    *startOffset = Narrow(std::min(anchor, caret));
    *endOffset = Narrow(std::max(anchor, caret));
  }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int index) override {
    if (index == 0) view_.SetSelection(view_.CaretOffset(), view_.CaretOffset());
  }
  void setSelection(int index, int startOffset, int endOffset) override {
    if (index == 0) view_.SetSelection(startOffset, endOffset);
  }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    Unit(offset, boundary, startOffset, endOffset);
    return text(*startOffset, *endOffset);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    int start = 0, end = 0;
    Unit(offset, boundary, &start, &end);
    if (start == 0) {
      *startOffset = *endOffset = 0;
      return {};
    }
    return textAtOffset(start - 1, boundary, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    int start = 0, end = 0;
    Unit(offset, boundary, &start, &end);
    if (end >= characterCount()) {
      *startOffset = *endOffset = characterCount();
      return {};
    }
    return textAtOffset(end, boundary, startOffset, endOffset);
  }

  QRect characterRect(int offset) const override {
    const QRect inView = view_.CharacterRect(offset);
    if (inView.isEmpty()) return {};
    return QRect(view_.viewport()->mapToGlobal(inView.topLeft()), inView.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint inView = view_.viewport()->mapFromGlobal(point);
    if (!view_.viewport()->rect().contains(inView)) return -1;
    return Narrow(view_.OffsetAt(inView));
  }
  void scrollToSubstring(int startIndex, int /*endIndex*/) override {
    view_.ScrollToOffset(startIndex);
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    // One look throughout: the whole line is one run of no attributes.
    Unit(offset, QAccessible::LineBoundary, startOffset, endOffset);
    return {};
  }

 private:
  // The unit of `boundary` that holds `offset`: a character, a word (or the spaces or the '\n'
  // between two), or the line itself with the '\n' that ends it; the whole text for no
  // boundary. A line ends where the next begins, as readers expect: one that reads on from
  // the end of a line would otherwise be handed the same line again at its '\n'.
  void Unit(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const {
    const int count = characterCount();
    offset = std::clamp(offset, 0, count);
    if (boundary == QAccessible::NoBoundary || count == 0) {
      *start = 0;
      *end = count;
      return;
    }
    const std::size_t line = view_.LineAtOffset(offset);
    const int lineStart = Narrow(view_.LineStart(line));
    const int lineEnd = Narrow(view_.LineEnd(line));
    switch (boundary) {
      case QAccessible::CharBoundary:
        *start = offset;
        *end = std::min(offset + 1, count);
        return;
      case QAccessible::WordBoundary: {
        // The '\n' that ends a line stands between words as spaces do.
        if (offset >= lineEnd) {
          *start = offset;
          *end = std::min(offset + 1, count);
          return;
        }
        const QString shown = view_.Line(line);
        const int column = std::min(offset, lineEnd) - lineStart;
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
        words.setPosition(column);
        const int from =
            words.isAtBoundary() ? column : std::max<qsizetype>(0, words.toPreviousBoundary());
        words.setPosition(column);
        int to = static_cast<int>(words.toNextBoundary());
        if (to < 0) to = static_cast<int>(shown.size());
        *start = lineStart + from;
        *end = lineStart + std::max(to, from);
        return;
      }
      default:  // a sentence, a paragraph and a line are a log line
        *start = lineStart;
        *end = std::min(lineEnd + 1, count);
        return;
    }
  }

  LogView& view_;
};

}  // namespace

QAccessibleInterface* LogViewAccessibleFactory(const QString& /*className*/, QObject* object) {
  if (auto* view = qobject_cast<LogView*>(object)) return new LogViewAccessible(view);
  return nullptr;
}

}  // namespace quindova::ui
