#include "ui/UpDownSpinner.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>

namespace quindova::ui {

namespace {
constexpr int kLowest = 0;
constexpr int kHighest = 256;
}  // namespace

UpDownSpinner::UpDownSpinner(QWidget* parent) : QSpinBox(parent) {
  setRange(kLowest, kHighest);
  setSingleStep(1);
  setWrapping(false);
  setFocusPolicy(Qt::NoFocus);
  lineEdit()->setFocusPolicy(Qt::NoFocus);
  lineEdit()->hide();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize UpDownSpinner::sizeHint() const {
  // As wide as the arrows alone, as high as a line of text in a field.
  const QSize full = QSpinBox::sizeHint();
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  option.rect = QRect(QPoint(0, 0), full);
  const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
  const int frame = full.width() - (up.x() + up.width());
  return {up.width() + 2 * frame, full.height()};
}

QSize UpDownSpinner::minimumSizeHint() const { return sizeHint(); }

void UpDownSpinner::stepBy(int steps) {
  // A held Ctrl would otherwise make a press step by ten.
  QSpinBox::stepBy(steps > 0 ? 1 : steps < 0 ? -1 : 0);
}

void UpDownSpinner::mousePressEvent(QMouseEvent* event) {
  QSpinBox::mousePressEvent(event);
  event->accept();
  emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void UpDownSpinner::wheelEvent(QWheelEvent* event) { event->ignore(); }

void UpDownSpinner::contextMenuEvent(QContextMenuEvent* event) {
  // The hidden text field's menu (copy, paste, step) has nothing to offer here.
  event->accept();
}

}  // namespace quindova::ui
