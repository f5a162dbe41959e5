/*
 * Fixes a window's size to what its layout asks for. Call it after the layout is set and before
 * showing: changing the flags hides the widget.
 */
#include "ui/FixedWindow.h"

#include <QLayout>
#include <QWidget>

namespace quindova::ui {

void MakeFixedWindow(QWidget& window) {
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  if (QLayout* layout = window.layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
  window.adjustSize();
}

}  // namespace quindova::ui
