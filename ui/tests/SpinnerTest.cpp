// The count spinners: one step per press, within 0 to 256, and the count field copying the
// position after the press.

#include <QWheelEvent>

#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

// Mouse presses on the two count spinners are checked here for their effect on the spinner's value
// and on the field beside it. The constructor ticks box 12 before boxes 17 and 19, since those two
// are enabled only by box 12, and they in turn enable the spinners. Press then aims at one arrow,
// and the tests compare Spinner(1) with Edit(5) and Spinner(2) with Edit(7).
class SpinnerTest : public WindowTest {
 protected:
  SpinnerTest() {
    Click(Box(12));
    Click(Box(17));
    Click(Box(19));
  }

  // A press and release on the spinner's up or down arrow.
  static void Press(UpDownSpinner* spinner, bool up, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A quarter and three quarters of the height are the middles of the upper and lower halves: at
    // height 20, y is 5 for up and 15 for down.
    const QPoint arrow(spinner->width() / 2,
                       up ? spinner->height() / 4 : spinner->height() * 3 / 4);
    QTest::mousePress(spinner, button, modifiers, arrow);
    QTest::mouseRelease(spinner, button, modifiers, arrow);
  }
};

TEST_F(SpinnerTest, EachPressStepsOnceAndTheFieldShowsTheNewPosition) {
  struct Row {
    const char* what;
    int spinner;
    int start;
    bool up;
    Qt::KeyboardModifiers modifiers;
    int position;
  };
  const std::vector<Row> rows = {
      {"up from 0", 1, 0, true, Qt::NoModifier, 1},
      {"down from 5", 1, 5, false, Qt::NoModifier, 4},
      {"down at 0 stays", 1, 0, false, Qt::NoModifier, 0},
      {"up at 256 stays", 1, 256, true, Qt::NoModifier, 256},
      {"up to 256", 1, 255, true, Qt::NoModifier, 256},
      {"Ctrl still steps by one", 1, 10, true, Qt::ControlModifier, 11},
      {"Shift still steps by one", 1, 10, false, Qt::ShiftModifier, 9},
      {"the second spinner sets the cut-last count", 2, 41, true, Qt::NoModifier, 42},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UpDownSpinner* spinner = Spinner(row.spinner);
    QLineEdit* count = Edit(row.spinner == 1 ? 5 : 7);
    spinner->setValue(row.start);
    Press(spinner, row.up, Qt::LeftButton, row.modifiers);
    EXPECT_EQ(spinner->value(), row.position);
    EXPECT_EQ(count->text(), QString::number(row.position));
  }
}

TEST_F(SpinnerTest, AnyButtonCopiesThePositionAsItStands) {
  Spinner(1)->setValue(7);
  // The text differs from the value 7 on purpose. Ending at "7" shows that the right button copied
  // the position without stepping to 8.
  Edit(5)->setText("99");
  Press(Spinner(1), true, Qt::RightButton);
  EXPECT_EQ(Spinner(1)->value(), 7);
  EXPECT_EQ(Edit(5)->text(), "7");
}

TEST_F(SpinnerTest, ADisabledSpinnerDoesNothing) {
  Click(Box(17));  // disables Edit5 and UpDown1
  Press(Spinner(1), true);
  EXPECT_EQ(Spinner(1)->value(), 0);
  EXPECT_EQ(Edit(5)->text(), "0");
}

TEST_F(SpinnerTest, TheSpinnerTakesNoFocusAndIgnoresTheWheel) {
  UpDownSpinner* spinner = Spinner(1);
  EXPECT_EQ(spinner->focusPolicy(), Qt::NoFocus);
  const QPointF centre = QRectF(spinner->rect()).center();
  // An angle delta of 120 is one notch of an ordinary wheel, enough to move a spin box that
  // accepts it.
  QWheelEvent wheel(centre, spinner->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(spinner, &wheel);
  EXPECT_EQ(spinner->value(), 0);
}

TEST_F(SpinnerTest, TheSpinnerShowsOnlyItsArrows) {
  for (int number : {1, 2}) {
    UpDownSpinner* spinner = Spinner(number);
    EXPECT_LT(spinner->width(), Edit(5)->width());
    // A Qt spin box holds its text in a child line edit, so that child must be hidden.
    for (QLineEdit* text : spinner->findChildren<QLineEdit*>()) EXPECT_FALSE(text->isVisible());
  }
}

}  // namespace
}  // namespace quindova::ui::testing
