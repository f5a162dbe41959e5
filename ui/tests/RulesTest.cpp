// The click rules of the four governing boxes, driven by clicks on the real boxes.

#include <random>

#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

using RulesTest = WindowTest;

// Clicks on boxes 10, 12, 17 and 19 decide which option controls are enabled, and these tests
// check that from three sides. A table replays fixed click sequences on a fresh window per case, a
// second test shows that disabling a box leaves its tick alone, and a seeded random walk compares
// enabled states with ticks after each click. The lists below name the controls by the box that
// rules them.
const QStringList kAttributeBoxes = {"CheckBox1", "CheckBox2", "CheckBox3",
                                     "CheckBox4", "CheckBox5", "CheckBox6",
                                     "CheckBox7", "CheckBox8", "CheckBox9"};
// The cut boxes CheckBox17 and CheckBox19 belong here, so they can be ticked only while box 12 is
// ticked.
const QStringList kNameControls = {"CheckBox13", "CheckBox14", "CheckBox15", "CheckBox16",
                                   "CheckBox17", "CheckBox19", "Edit2",      "Edit3",
                                   "Edit4",      "ComboBox1"};
const QStringList kCutControls = {"Edit5", "UpDown1", "Edit7", "UpDown2"};

struct ClickCase {
  const char* what;
  std::vector<int> clicks;  // boxes clicked in this order
  // Listed in the order attribute boxes, name controls, cut pairs, because comparing two
  // QStringLists also compares their order.
  QStringList enabled;      // which of the ruled option controls end enabled
};

TEST_F(RulesTest, ClicksOnGoverningBoxesSetTheEnabledStates) {
  const QStringList options = kAttributeBoxes + kNameControls + kCutControls;
  const std::vector<ClickCase> cases = {
      {"nothing clicked", {}, {}},
      {"Modify attributes enables the nine attribute boxes", {10}, kAttributeBoxes},
      {"unticking Modify attributes disables them again", {10, 10}, {}},
      {"Modify name enables its controls but no cut pair", {12}, kNameControls},
      {"Cut first enables its count and spinner",
       {12, 17},
       kNameControls + QStringList{"Edit5", "UpDown1"}},
      {"Cut last enables its count and spinner",
       {12, 19},
       kNameControls + QStringList{"Edit7", "UpDown2"}},
      {"unticking Modify name disables a ticked cut's pair", {12, 17, 12}, {}},
      {"ticking Modify name again enables it again",
       {12, 17, 12, 12},
       kNameControls + QStringList{"Edit5", "UpDown1"}},
      {"both cuts follow Modify name", {12, 17, 19, 12}, {}},
      {"an unticked cut's pair stays as it was", {12, 17, 17, 12, 12}, kNameControls},
      {"the rules leave each other alone",
       {10, 12, 17, 10},
       kNameControls + QStringList{"Edit5", "UpDown1"}},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window per case keeps ticks from leaking into the next: {12, 17, 12} must start with
    // all boxes unticked for its third click to untick box 12.
    FreshWindow fresh;
    for (int box : c.clicks) Click(BoxIn(fresh.window, box));
    EXPECT_EQ(EnabledIn(fresh.window, options), c.enabled);
  }
}

TEST_F(RulesTest, RulesChangeNoTick) {
  Click(Box(10));
  Click(Box(12));
  for (int box : {1, 5, 9, 13, 16, 17}) Click(Box(box));
  Click(Box(10));
  Click(Box(12));
  for (int box : {1, 5, 9, 13, 16, 17}) {
    EXPECT_TRUE(Box(box)->isChecked()) << box;
    EXPECT_FALSE(Box(box)->isEnabled()) << box;
  }
  EXPECT_FALSE(Box(10)->isChecked());
  EXPECT_FALSE(Box(12)->isChecked());
}

// By clicks alone, a cut count and its spinner are enabled exactly while Modify name and
// its cut box are both ticked, whatever the order of the clicks.
TEST_F(RulesTest, ByClicksAloneCutPairsFollowModifyNameAndTheirCutBox) {
  // A fixed seed gives the same sequence on each run, so a failing click number can be reproduced.
  std::mt19937 random(1993);
  const std::vector<int> governing = {10, 12, 17, 19};
  for (int click = 0; click < 300; ++click) {
    QCheckBox* box = Box(governing[random() % governing.size()]);
    // Boxes 17 and 19 are disabled while box 12 is unticked. Skipped picks still use up a turn, so
    // fewer than 300 clicks may happen.
    if (!box->isEnabled()) continue;
    Click(box);
    const bool name = Box(12)->isChecked();
    ASSERT_EQ(Edit(5)->isEnabled(), name && Box(17)->isChecked()) << click;
    ASSERT_EQ(Spinner(1)->isEnabled(), name && Box(17)->isChecked()) << click;
    ASSERT_EQ(Edit(7)->isEnabled(), name && Box(19)->isChecked()) << click;
    ASSERT_EQ(Spinner(2)->isEnabled(), name && Box(19)->isChecked()) << click;
    ASSERT_EQ(Box(1)->isEnabled(), Box(10)->isChecked()) << click;
  }
}

TEST_F(RulesTest, KeyboardTicksRunTheRulesToo) {
  Box(12)->setFocus();
  // Space toggles the focused check box without a mouse event.
  QTest::keyClick(Box(12), Qt::Key_Space);
  EXPECT_TRUE(Box(12)->isChecked());
  EXPECT_TRUE(Edit(2)->isEnabled());
}

}  // namespace
}  // namespace quindova::ui::testing
