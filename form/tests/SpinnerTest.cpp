// The count spinners: one step per press, within 0 to 256, and the count field copying the
// position after the press.

#include "form/tests/FormFixture.h"

namespace quindova::form::testing {
namespace {

// Both cut pairs enabled, as after ticking Modify name, Cut first and Cut last.
struct CutWindow : Window {
  CutWindow() { Click({CheckBox12, CheckBox17, CheckBox19}); }
};

TEST(FormSpinnerTest, EachPressStepsOnceAndTheFieldShowsTheNewPosition) {
  struct Row {
    const char* what;
    Control spinner;
    int start;
    SpinnerPress press;
    int position;
  };
  const std::vector<Row> rows = {
      {"up from 0", UpDown1, 0, SpinnerPress::kUp, 1},
      {"down from 5", UpDown1, 5, SpinnerPress::kDown, 4},
      {"down at 0 stays", UpDown1, 0, SpinnerPress::kDown, 0},
      {"up at 256 stays", UpDown1, 256, SpinnerPress::kUp, 256},
      {"up to 256", UpDown1, 255, SpinnerPress::kUp, 256},
      {"another button copies the position as it stands", UpDown1, 7, SpinnerPress::kNoStep, 7},
      {"the second spinner sets the cut-last count", UpDown2, 41, SpinnerPress::kUp, 42},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CutWindow window;
    const Control count = row.spinner == UpDown1 ? Edit5 : Edit7;
    window.form.SetPosition(row.spinner, row.start);
    window.form.SetText(count, "99");
    window.form.UserPressesSpinner(row.spinner, row.press);
    EXPECT_EQ(window.form.Position(row.spinner), row.position);
    EXPECT_EQ(window.form.Text(count), std::to_string(row.position));
  }
}

TEST(FormSpinnerTest, APositionSetByCodeStaysInRangeAndFiresNothing) {
  CutWindow window;
  window.form.SetPosition(UpDown1, 300);
  EXPECT_EQ(window.form.Position(UpDown1), 256);
  window.form.SetPosition(UpDown1, -4);
  EXPECT_EQ(window.form.Position(UpDown1), 0);
  window.form.SetPosition(UpDown1, 9);
  EXPECT_EQ(window.form.Text(Edit5), "0");
}

TEST(FormSpinnerTest, ADisabledSpinnerDoesNothing) {
  CutWindow window;
  window.Click(CheckBox17);  // disables Edit5 and UpDown1
  window.form.UserPressesSpinner(UpDown1, SpinnerPress::kUp);
  EXPECT_EQ(window.form.Position(UpDown1), 0);
  EXPECT_EQ(window.form.Text(Edit5), "0");
}

}  // namespace
}  // namespace quindova::form::testing
