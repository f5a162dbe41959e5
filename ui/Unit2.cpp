#include "ui/Unit2.h"

#include <QFontMetrics>

#include "ui/FixedWindow.h"
#include "ui/LogView.h"
#include "ui_Unit2.h"

namespace quindova::ui {

namespace {

// The memo's size for a font whose lines are 13 pixels apart; scaled to the font in use so
// that as many characters and lines fit with any font.
constexpr int kMemoWidth = 329;
constexpr int kMemoHeight = 265;
constexpr double kDesignLineSpacing = 13.0;

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Form2>()) {
  ui_->setupUi(this);
  const double scale = fontMetrics().lineSpacing() / kDesignLineSpacing;
  ui_->Memo1->setFixedSize(qRound(kMemoWidth * scale), qRound(kMemoHeight * scale));
  // Closing the log window only hides it; the main window alone decides when the program
  // ends.
  setAttribute(Qt::WA_QuitOnClose, false);
  MakeFixedWindow(*this);
}

TForm2::~TForm2() = default;

LogView& TForm2::Memo1() const { return *ui_->Memo1; }

void TForm2::setVisible(bool visible) {
  if (!visible && isVisible()) keptPlace_ = Place{pos(), windowState()};
  if (visible && !isVisible() && keptPlace_) {
    move(keptPlace_->position);
    setWindowState(keptPlace_->state);
  }
  QWidget::setVisible(visible);
}

}  // namespace quindova::ui
