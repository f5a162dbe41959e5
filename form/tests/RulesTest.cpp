// The click rules of the four governing boxes and the toolkit's event semantics they rely
// on, run against the logic with no window.

#include <random>

#include "form/tests/FormFixture.h"

namespace quindova::form::testing {
namespace {

struct ClickCase {
  const char* what;
  std::vector<Control> clicks;   // boxes clicked in this order
  std::vector<Control> enabled;  // which of the ruled option controls end enabled
};

TEST(FormRulesTest, ClicksOnGoverningBoxesSetTheEnabledStates) {
  const std::vector<Control> options = kAttributeBoxes + kNameControls + kCutControls;
  const std::vector<ClickCase> cases = {
      {"nothing clicked", {}, {}},
      {"Modify attributes enables the nine attribute boxes", {CheckBox10}, kAttributeBoxes},
      {"unticking Modify attributes disables them again", {CheckBox10, CheckBox10}, {}},
      {"Modify name enables its controls but no cut pair", {CheckBox12}, kNameControls},
      {"Cut first enables its count and spinner",
       {CheckBox12, CheckBox17},
       kNameControls + std::vector<Control>{Edit5, UpDown1}},
      {"Cut last enables its count and spinner",
       {CheckBox12, CheckBox19},
       kNameControls + std::vector<Control>{Edit7, UpDown2}},
      {"unticking Modify name disables a ticked cut's pair",
       {CheckBox12, CheckBox17, CheckBox12},
       {}},
      {"ticking Modify name again enables it again",
       {CheckBox12, CheckBox17, CheckBox12, CheckBox12},
       kNameControls + std::vector<Control>{Edit5, UpDown1}},
      {"both cuts follow Modify name", {CheckBox12, CheckBox17, CheckBox19, CheckBox12}, {}},
      {"an unticked cut's pair stays as it was",
       {CheckBox12, CheckBox17, CheckBox17, CheckBox12, CheckBox12},
       kNameControls},
      {"the rules leave each other alone",
       {CheckBox10, CheckBox12, CheckBox17, CheckBox10},
       kNameControls + std::vector<Control>{Edit5, UpDown1}},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    Window window;
    for (Control box : c.clicks) window.Click(box);
    EXPECT_EQ(window.EnabledAmong(options), Names(c.enabled));
  }
}

TEST(FormRulesTest, RulesChangeNoTick) {
  Window window;
  window.Click({CheckBox10, CheckBox12, CheckBox1, CheckBox5, CheckBox9, CheckBox13, CheckBox16,
                CheckBox17, CheckBox10, CheckBox12});
  for (Control box : {CheckBox1, CheckBox5, CheckBox9, CheckBox13, CheckBox16, CheckBox17}) {
    EXPECT_TRUE(window.form.Ticked(box)) << NameOf(box);
    EXPECT_FALSE(window.form.Enabled(box)) << NameOf(box);
  }
  EXPECT_FALSE(window.form.Ticked(CheckBox10));
  EXPECT_FALSE(window.form.Ticked(CheckBox12));
}

// By clicks alone, a cut count and its spinner are enabled exactly while Modify name and
// its cut box are both ticked, whatever the order of the clicks.
TEST(FormRulesTest, ByClicksAloneCutPairsFollowModifyNameAndTheirCutBox) {
  Window window;
  const Form1Logic& form = window.form;
  std::mt19937 random(1993);
  const std::vector<Control> governing = {CheckBox10, CheckBox12, CheckBox17, CheckBox19};
  for (int click = 0; click < 1000; ++click) {
    window.Click(governing[random() % governing.size()]);  // a disabled box refuses it
    const bool name = form.Ticked(CheckBox12);
    ASSERT_EQ(form.Enabled(Edit5), name && form.Ticked(CheckBox17)) << click;
    ASSERT_EQ(form.Enabled(UpDown1), name && form.Ticked(CheckBox17)) << click;
    ASSERT_EQ(form.Enabled(Edit7), name && form.Ticked(CheckBox19)) << click;
    ASSERT_EQ(form.Enabled(UpDown2), name && form.Ticked(CheckBox19)) << click;
    ASSERT_EQ(form.Enabled(CheckBox1), form.Ticked(CheckBox10)) << click;
  }
}

// The user can act only on what is enabled and shown; a refused action is told back to the
// front end, whose control shows the logic's state again.
TEST(FormRulesTest, TheUserCannotChangeDisabledHiddenOrReadOnlyControls) {
  Window window;
  Form1Logic& form = window.form;
  form.UserSetsTick(CheckBox17, true);  // disabled
  form.UserSetsTick(CheckBox18, true);  // hidden
  form.UserSetsText(Edit6, "x");        // hidden
  form.UserSetsText(Edit2, "x");        // disabled
  form.UserSelects(ComboBox1, 2);       // disabled
  form.UserClicks(Button3);             // disabled: no run
  form.UserPressesSpinner(UpDown1, SpinnerPress::kUp);
  EXPECT_FALSE(form.Ticked(CheckBox17));
  EXPECT_FALSE(form.Ticked(CheckBox18));
  EXPECT_EQ(form.Text(Edit6), "");
  EXPECT_EQ(form.Text(Edit2), "");
  EXPECT_EQ(form.SelectedIndex(), -1);
  EXPECT_EQ(form.Position(UpDown1), 0);
  EXPECT_EQ(form.Text(Edit5), "0");
  EXPECT_FALSE(window.shown.logWindowVisible);

  window.Click({CheckBox12, CheckBox17});
  form.UserSetsText(Edit5, "12");  // read-only: only the spinner writes it
  EXPECT_EQ(form.Text(Edit5), "0");
  form.UserSelects(ComboBox1, 4);  // no such item
  EXPECT_EQ(form.SelectedIndex(), -1);
  form.UserSelects(ComboBox1, 3);
  EXPECT_EQ(form.SelectedIndex(), 3);

  // Each refusal told the front end the state to show again.
  const auto told = [&](Control control, Aspect aspect) {
    return std::count(window.shown.changes.begin(), window.shown.changes.end(),
                      std::pair{control, aspect});
  };
  EXPECT_EQ(told(CheckBox18, Aspect::kTicked), 1);
  EXPECT_EQ(told(Edit6, Aspect::kText), 1);
  EXPECT_EQ(told(Edit5, Aspect::kText), 1);
}

// A tick set by code fires the box's rule exactly when it changes, and after the new tick is
// in place; a text set by code fires the edit's rule exactly when it changes.
TEST(FormRulesTest, CodeFiresTheEventsOnlyForRealChanges) {
  Window window;
  Form1Logic& form = window.form;
  form.SetTicked(CheckBox12, true);
  EXPECT_TRUE(form.Enabled(Edit2));
  form.SetEnabled(Edit2, false);  // a state no rule would give
  form.SetTicked(CheckBox12, true);
  EXPECT_FALSE(form.Enabled(Edit2)) << "an unchanged tick fired the rule";

  form.SetText(Edit1, "a");
  EXPECT_TRUE(form.Enabled(Button3));
  form.SetEnabled(Button3, false);
  form.SetText(Edit1, "a");
  EXPECT_FALSE(form.Enabled(Button3)) << "an unchanged text fired the rule";
  form.SetText(Edit1, "");
  EXPECT_FALSE(form.Enabled(Button3));

  // The front end hears of the tick before the rule's own changes.
  window.shown.changes.clear();
  form.SetTicked(CheckBox10, true);
  ASSERT_FALSE(window.shown.changes.empty());
  EXPECT_EQ(window.shown.changes.front(), std::pair(CheckBox10, Aspect::kTicked));
  EXPECT_EQ(window.shown.changes.size(), 1u + kAttributeBoxes.size());
}

TEST(FormRulesTest, ControlsStartInTheirInitialStates) {
  Window window;
  const Form1Logic& form = window.form;
  EXPECT_EQ(window.EnabledAmong(kRuledControls),
            Names({CheckBox10, CheckBox12, CheckBox18, Edit1, Edit6, Button1, Button2, Button4,
                   Button5}));
  for (Control control : AllControls()) {
    EXPECT_FALSE(form.Ticked(control)) << NameOf(control);
    const bool hidden = control == CheckBox11 || control == CheckBox18 || control == Edit6;
    EXPECT_EQ(form.Visible(control), !hidden) << NameOf(control);
  }
  for (Control count : {Edit5, Edit7}) {
    EXPECT_EQ(form.Text(count), "0");
    EXPECT_TRUE(form.State(count).readOnly);
  }
  for (Control spinner : {UpDown1, UpDown2}) {
    EXPECT_EQ(form.Position(spinner), 0);
    EXPECT_EQ(form.State(spinner).minimum, 0);
    EXPECT_EQ(form.State(spinner).maximum, 256);
  }
  EXPECT_EQ(form.SelectedIndex(), -1);
  EXPECT_EQ(form.ReadRunOptions().caseMode, -1);
  EXPECT_EQ(form.Title(), "Quindova");
  EXPECT_FALSE(form.LogWindowVisible());
  EXPECT_EQ(form.LogText(), "");
  EXPECT_FALSE(form.Running());
}

TEST(FormRulesTest, DesignerNamesNameTheirControls) {
  for (Control control : AllControls()) {
    EXPECT_EQ(ControlNamed(NameOf(control)), control);
  }
  EXPECT_EQ(CheckBoxNumber(17), CheckBox17);
  EXPECT_EQ(EditNumber(7), Edit7);
  EXPECT_EQ(ButtonNumber(3), Button3);
  EXPECT_EQ(UpDownNumber(2), UpDown2);
  EXPECT_EQ(ControlNamed("Memo1"), std::nullopt);
}

}  // namespace
}  // namespace quindova::form::testing
