/*
 * Plays one long session of user actions on a front end and checks two things after each: that the
 * logic took the effect the step names, and that the front end shows what the logic holds. The
 * steps form a chain, each starting from the ticks, texts and files left by those before it, so
 * moving or dropping one changes what later ones must expect. Dialog answers are queued just
 * before the action that needs them. The log text kept at the first F5 is the measure for the
 * later Apply runs, and the undos between them bring the files back so that it still fits.
 */
#include "form/tests/UserActionTable.h"

#include <functional>
#include <set>
#include <vector>

#include "testsupport/TempTree.h"

namespace quindova::form::testing {
namespace {

// The fields a front end shows for a control of `kind`.
ControlState ShownPart(const ControlState& state, Kind kind) {
  // Fields that do not belong to the kind keep their defaults on both sides of the comparison, so
  // a driver may leave them unfilled without causing a mismatch.
  ControlState part;
  part.enabled = state.enabled;
  part.visible = state.visible;
  switch (kind) {
    case Kind::kCheckBox:
      part.ticked = state.ticked;
      break;
    case Kind::kEdit:
    case Kind::kLabel:
      part.text = state.text;
      break;
    case Kind::kComboBox:
      part.selectedIndex = state.selectedIndex;
      break;
    case Kind::kUpDown:
      part.position = state.position;
      break;
    // For a button only the enabled and visible fields are compared.
    case Kind::kButton:
      break;
  }
  return part;
}

// Uses EXPECT throughout, so one call reports all disagreements instead of stopping at the first,
// each control's under its name.
void ExpectFrontEndAgrees(FrontEndDriver& driver) {
  const Form1Logic& logic = driver.Logic();
  for (Control control : AllControls()) {
    const Kind kind = KindOf(control);
    EXPECT_EQ(ShownPart(driver.Shown(control), kind), ShownPart(logic.State(control), kind))
        << NameOf(control);
  }
  EXPECT_EQ(driver.ShownTitle(), logic.Title());
  EXPECT_EQ(driver.ShownLogWindow(), logic.LogWindowVisible());
  EXPECT_EQ(driver.ShownLogText(), logic.LogText());
  EXPECT_EQ(driver.ShownLogTitle(), logic.LogTitle());
}

// Waits for the preview's computation to be over, as the window would show it.
void WaitForPreview(FrontEndDriver& d) {
  // The waiting goes through the driver so that the window thread can handle its events meanwhile.
  // A preview that never comes is reported, and the step goes on.
  EXPECT_TRUE(d.WaitUntil([&] { return !d.Logic().PreviewPending(); }))
      << "the preview was never computed";
}

// An undo's key press or menu choice may return while changes are still being taken back, so the
// steps that undo wait here before files and log are looked at.
void WaitForRun(FrontEndDriver& d) {
  EXPECT_TRUE(d.WaitUntil([&] { return !d.Logic().Running(); })) << "the run did not end";
}

// One row of the table: the label for the failure trace, the action, and a check that may read the
// folders as well as the logic.
struct Step {
  const char* what;
  std::function<void(FrontEndDriver&)> act;
  // What the action must have done to the logic; the agreement alone would also hold for an
  // action that never reached it.
  std::function<bool(const Form1Logic&)> done;
};

}  // namespace

// The expected values count from the start-up state: the first two spinner presses must give
// exactly 2, and a click flips a tick rather than setting it, so a driver that was used before
// would fail.
void RunUserActionTable(FrontEndDriver& driver) {
  testsupport::TempTree tree;
  testsupport::TempTree store;  // the profile, out of the run's way
  tree.createFile("Alpha.txt");
  tree.createFile("Beta.txt");
  tree.createDir("sub");
  const std::string profile = store / "job.profile";
  // Previews and undos are both held against this set: a preview must leave it as it is, an undo
  // must bring it back.
  const std::set<std::string> before = tree.names();
  std::string preview;       // the lines F5 showed, which Apply must then write
  std::string previewTitle;  // and what it said Apply would change
  using enum Control;
  using P = SpinnerPress;
  // The lambdas capture the locals above by reference, so the F5 step can fill `preview` and
  // `previewTitle` for later checks to read; both are empty until that step has run.
  const std::vector<Step> steps = {
      {"typing a pattern enables Apply", [&](auto& d) { d.Type(Edit1, tree / "Alpha.txt"); },
       [](auto& l) { return l.Enabled(Button3); }},
      {"*.* keeps the folder (Enter on the focused button)",
       [](auto& d) { d.PressEnterOn(Button2); },
       [&](auto& l) { return l.Text(Edit1) == tree.path() + "*.*"; }},
      {"Browse puts the chosen file into the pattern",
       [&](auto& d) {
         d.Dialogs().answers.push_back(tree / "Beta.txt");
         d.Click(Button1);
       },
       [&](auto& l) { return l.Text(Edit1) == tree / "Beta.txt"; }},
      {"a cancelled Browse changes nothing",
       [](auto& d) {
         // No value stands for a cancelled dialog, after which the pattern must still hold the
         // file chosen in the step before.
         d.Dialogs().answers.push_back(std::nullopt);
         d.Click(Button1);
       },
       [&](auto& l) { return l.Text(Edit1) == tree / "Beta.txt"; }},
      {"*.* again", [](auto& d) { d.Click(Button2); },
       [&](auto& l) { return l.Text(Edit1) == tree.path() + "*.*"; }},
      {"Modify attributes enables the attribute boxes", [](auto& d) { d.Click(CheckBox10); },
       [](auto& l) { return l.Enabled(CheckBox1) && l.Enabled(CheckBox9); }},
      {"Any", [](auto& d) { d.Click(CheckBox9); }, [](auto& l) { return l.Ticked(CheckBox9); }},
      {"Modify name enables its controls", [](auto& d) { d.Click(CheckBox12); },
       [](auto& l) { return l.Enabled(Edit2) && l.Enabled(ComboBox1) && !l.Enabled(Edit5); }},
      {"Add prefix", [](auto& d) { d.Click(CheckBox13); },
       [](auto& l) { return l.Ticked(CheckBox13); }},
      {"typing the prefix", [](auto& d) { d.Type(Edit2, "x_"); },
       [](auto& l) { return l.Text(Edit2) == "x_"; }},
      {"choosing lower case", [](auto& d) { d.Choose(ComboBox1, 2); },
       [](auto& l) { return l.SelectedIndex() == 2; }},
      {"Cut first enables its count and spinner", [](auto& d) { d.Click(CheckBox17); },
       [](auto& l) { return l.Enabled(Edit5) && l.Enabled(UpDown1); }},
      {"the spinner steps up and copies its position",
       [](auto& d) {
         d.Press(UpDown1, P::kUp);
         d.Press(UpDown1, P::kUp);
       },
       [](auto& l) { return l.Position(UpDown1) == 2 && l.Text(Edit5) == "2"; }},
      {"and down", [](auto& d) { d.Press(UpDown1, P::kDown); },
       [](auto& l) { return l.Position(UpDown1) == 1 && l.Text(Edit5) == "1"; }},
      {"Page Up on the count's field steps ten times, Down on the spinner once",
       [](auto& d) {
         // From 1, ten steps up give 11 and one down gives 10: the field and the spinner move the
         // same position, whichever has the keyboard.
         d.PressKey(Edit5, Key::kPageUp);
         d.PressKey(UpDown1, Key::kDown);
       },
       [](auto& l) { return l.Position(UpDown1) == 10 && l.Text(Edit5) == "10"; }},
      {"Page Down stops at the range's end, Up steps from there",
       [](auto& d) {
         // From 10, ten steps down give 0, the lowest position, and one up gives 1. This 1 is the
         // count that the previews, the runs and the profile below work with.
         d.PressKey(Edit5, Key::kPageDown);
         d.PressKey(Edit5, Key::kUp);
       },
       [](auto& l) { return l.Position(UpDown1) == 1 && l.Text(Edit5) == "1"; }},
      {"Cut last", [](auto& d) { d.Click(CheckBox19); },
       [](auto& l) { return l.Enabled(Edit7) && l.Enabled(UpDown2); }},
      {"a press that makes no step still copies the position",
       [](auto& d) {
         d.Press(UpDown2, P::kDown);  // at 0 already
         d.Press(UpDown2, P::kNoStep);
       },
       [](auto& l) { return l.Position(UpDown2) == 0 && l.Text(Edit7) == "0"; }},
      {"unticking Modify name disables both cut pairs", [](auto& d) { d.Click(CheckBox12); },
       [](auto& l) { return !l.Enabled(Edit5) && !l.Enabled(UpDown2) && !l.Enabled(Edit2); }},
      {"ticking it again enables them again", [](auto& d) { d.Click(CheckBox12); },
       [](auto& l) { return l.Enabled(Edit5) && l.Enabled(UpDown2); }},
      {"Cut last off", [](auto& d) { d.Click(CheckBox19); },
       [](auto& l) { return !l.Enabled(Edit7); }},
      {"F5 shows what Apply would do, and changes nothing",
       [&](auto& d) {
         // F5 must work with none of the logic's controls focused. Text and title are read after
         // the wait, since before it they may not be the finished ones.
         d.PressKey(std::nullopt, Key::kF5);
         WaitForPreview(d);
         preview = d.Logic().LogText();
         previewTitle = d.Logic().LogTitle();
       },
       [&](auto& l) {
         // Only the first 31 characters of the title are compared here; the whole title is checked
         // after Apply, against the counts the run reports.
         return l.LogWindowVisible() && l.PreviewShown() && !l.LogText().empty() &&
                l.LogTitle().starts_with(PreviewTitle(3, 0).substr(0, 31)) &&
                tree.names() == before;
       }},
      {"a change to a field updates the preview",
       [](auto& d) {
         // The lower-cased alpha.txt with this prefix is yzalpha.txt, and cutting one character
         // leaves zalpha.txt.
         d.Type(Edit2, "yz");
         WaitForPreview(d);
       },
       [&](auto& l) {
         return l.LogText().find("zalpha.txt") != std::string::npos && l.PreviewShown() &&
                tree.names() == before;
       }},
      {"and back",
       [](auto& d) {
         // The earlier prefix must give the very same lines again, and it has to be back for the
         // Apply below to match `preview`.
         d.Type(Edit2, "x_");
         WaitForPreview(d);
       },
       [&](auto& l) { return l.LogText() == preview && tree.names() == before; }},
      {"Save profile",
       [&](auto& d) {
         // The ticks, texts and count as they stand here are what the Load step near the end
         // expects.
         d.Dialogs().answers.push_back(profile);
         d.Click(Button5);
       },
       [&](auto&) { return store.exists("job.profile"); }},
      {"Apply renames, restores by its table and shows the log", [](auto& d) { d.Click(Button3); },
       // Lower case, the prefix, and the first character cut: the prefix's "x" for a file.
       [&](auto& l) {
         // The three renames are Alpha.txt to _alpha.txt, Beta.txt to _beta.txt and sub to x_sub,
         // the folder losing no character.
         return l.LogWindowVisible() && l.LastRunResult().renamed == 3 &&
                tree.exists("_alpha.txt") && tree.exists("x_sub") && !l.Enabled(Edit7) &&
                l.Enabled(UpDown1) && !l.PreviewShown() &&
                // "sub" renamed to "x_sub" is not walked, and the title says so.
                l.LogTitle() == RunSummaryTitle(0, l.LastRunResult().entriesListed, 1) &&
                l.LogText() == preview &&
                previewTitle ==
                    PreviewTitle(l.LastRunResult().renamed, l.LastRunResult().attributesChanged);
       }},
      {"Ctrl+Z in the log window takes the run back, off the window thread",
       [](auto& d) {
         // The Yes to the question the undo asks before it changes anything.
         d.Dialogs().yesNo.push_back(true);
         d.PressLogKey(Key::kUndo);
         WaitForRun(d);
       },
       [&](auto& l) {
         return tree.names() == before && l.LogWindowVisible() &&
                l.LogText().find("restored to") != std::string::npos && l.Enabled(Button3);
       }},
      {"Apply again", [](auto& d) { d.Click(Button3); },
       [&](auto& l) { return tree.exists("_alpha.txt") && l.LogText() == preview; }},
      {"after Apply the keyboard is back in the pattern field; typing there and Ctrl+Z are "
       "the field's own, not the run's",
       [&](auto& d) {
         // Checked before the typing, which could itself move the keyboard to this field.
         EXPECT_EQ(d.ShownFocus(), Edit1);
         d.Type(Edit1, tree.path() + "*.txt");
         d.PressKey(Edit1, Key::kUndo);  // asks nothing: the scripted dialogs would fail
       },
       [&](auto&) { return tree.exists("_alpha.txt"); }},
      {"\"Undo this run\" in the log's menu takes it back",
       [](auto& d) {
         // The pattern now reads *.txt, which x_sub does not match, yet the undo must bring sub
         // back too: it goes by what the run did, not by the fields.
         d.Dialogs().yesNo.push_back(true);
         d.ChooseUndoInLogMenu();
         WaitForRun(d);
       },
       [&](auto& l) { return tree.names() == before && l.LogWindowVisible(); }},
      {"Apply a third time: the fields are committed",
       [&](auto& d) {
         // The pattern has to be *.* again before Apply: under *.txt the folder sub would not
         // match, and the log could not equal `preview`.
         d.Type(Edit1, tree.path() + "*.*");
         d.Click(Button3);
       },
       [&](auto& l) { return tree.exists("_alpha.txt") && l.LogText() == preview; }},
      {"Ctrl+Z in the pattern field, nothing typed since Apply, takes the run back",
       [](auto& d) {
         // The same key in the same field as before, but with nothing typed since Apply, so it
         // reaches the run and needs a Yes queued. Typing here first would make it the field's own
         // undo.
         EXPECT_EQ(d.ShownFocus(), Edit1);
         d.Dialogs().yesNo.push_back(true);
         d.PressKey(Edit1, Key::kUndo);
         WaitForRun(d);
       },
       [&](auto& l) {
         return tree.names() == before && l.LogText().find("restored to") != std::string::npos;
       }},
      {"closing the log window hides it", [](auto& d) { d.CloseLogWindow(); },
       [](auto& l) { return !l.LogWindowVisible() && !l.LogText().empty(); }},
      {"F5 again, from a box, then Escape in the log window ends the preview",
       [](auto& d) {
         // Escape is pressed only once the preview is computed, so that it ends a finished preview
         // and not one still pending.
         d.PressKey(CheckBox12, Key::kF5);
         WaitForPreview(d);
         d.PressLogKey(Key::kEscape);
       },
       [](auto& l) {
         return !l.LogWindowVisible() && !l.PreviewShown() && l.LogTitle() == "Quindova";
       }},
      {"Modify attributes off", [](auto& d) { d.Click(CheckBox10); },
       [](auto& l) { return !l.Enabled(CheckBox9) && l.Ticked(CheckBox9); }},
      {"Cut first off", [](auto& d) { d.Click(CheckBox17); },
       [](auto& l) { return !l.Enabled(Edit5) && !l.Enabled(UpDown1); }},
      {"typing another pattern", [](auto& d) { d.Type(Edit1, "elsewhere"); },
       [](auto& l) { return l.Text(Edit1) == "elsewhere"; }},
      {"Load profile brings back ticks and texts, the rules firing in file order",
       [&](auto& d) {
         // The three steps before this one unticked CheckBox10 and CheckBox17 and overwrote the
         // pattern, so their return has to come from the file.
         d.Dialogs().answers.push_back(profile);
         d.Click(Button4);
       },
       [&](auto& l) {
         // CheckBox9 and Edit5 being enabled shows that the loaded ticks fired their rules and
         // were not merely drawn.
         return l.Ticked(CheckBox10) && l.Enabled(CheckBox9) && l.Ticked(CheckBox17) &&
                l.Enabled(Edit5) && l.Text(Edit1) == tree.path() + "*.*" && l.Text(Edit5) == "1" &&
                l.SelectedIndex() == 2 && l.Position(UpDown1) == 1;
       }},
      {"an emptied pattern disables Apply", [](auto& d) { d.Type(Edit1, ""); },
       [](auto& l) { return !l.Enabled(Button3); }},
      // Asks nothing: the scripted dialogs would fail at a question.
      {"Ctrl+Z in an edit field is the field's own, not the run's",
       [](auto& d) { d.PressKey(Edit1, Key::kUndo); },
       [&](auto&) { return tree.names() == before; }},
  };

  SCOPED_TRACE("at start-up");
  // The front end must agree before any action too, so whatever it sets up by itself has to match
  // the logic's start.
  ExpectFrontEndAgrees(driver);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(driver);
    // A failed check does not end the table: later steps still run from whatever state this one
    // left, so the first failure reported is the one to look at.
    EXPECT_TRUE(step.done(driver.Logic()))
        << "the action did not have its effect; the log window shows \""
        << driver.Logic().LogTitle() << "\":\n"
        << driver.Logic().LogText();
    ExpectFrontEndAgrees(driver);
  }
  // An answer left over means that a dialog some step counted on never took it.
  EXPECT_TRUE(driver.Dialogs().answers.empty());
  // No step expects a failure message, so one shown at any point fails the table here.
  EXPECT_TRUE(driver.Dialogs().failures.empty());
}

}  // namespace quindova::form::testing
