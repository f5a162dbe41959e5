#pragma once
// The arrow pair that sets a cut count: a spin box showing only its arrows.

#include <QPoint>
#include <QSpinBox>

namespace quindova::ui {

// A spin box from 0 to 256 whose text field is hidden. Every step is exactly one, whatever
// modifier is held; it does not wrap, takes no keyboard focus and ignores the wheel. Each
// mouse press, with any button, emits mouseDown after the step that press made.
class UpDownSpinner : public QSpinBox {
  Q_OBJECT

 public:
  explicit UpDownSpinner(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Steps once in the direction of `steps`, never further.
  void stepBy(int steps) override;

 signals:
  // A press of `button` at `position`; the press's own step has been made already.
  void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace quindova::ui
