#pragma once
// The frame both windows share.

class QWidget;

namespace quindova::ui {

// Makes `window` a top-level window of fixed size with a system menu, a minimise and a close
// button, and no maximise button. Its layout decides the size.
void MakeFixedWindow(QWidget& window);

}  // namespace quindova::ui
