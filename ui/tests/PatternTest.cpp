// The pattern field: Apply's availability, the "*.*" button and Browse.

#include <QSignalSpy>

#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

using PatternTest = WindowTest;

TEST_F(PatternTest, ApplyIsAvailableExactlyWhileThePatternHoldsText) {
  EXPECT_FALSE(Button(3)->isEnabled());
  QTest::keyClicks(Edit(1), "a");
  EXPECT_TRUE(Button(3)->isEnabled());
  QTest::keyClick(Edit(1), Qt::Key_Backspace);
  EXPECT_FALSE(Button(3)->isEnabled());
  // Three spaces count as text: the button's state depends on the field being empty, with no
  // trimming.
  QTest::keyClicks(Edit(1), "   ");
  EXPECT_TRUE(Button(3)->isEnabled());
}

TEST_F(PatternTest, SettingTheTextItHoldsRunsNoRule) {
  TypePattern("/data/*.txt");
  Button(3)->setEnabled(false);  // so that a rule that ran would show
  // QLineEdit emits textChanged only when the text differs, so setting an equal text leaves the
  // button as the line above put it.
  Edit(1)->setText("/data/*.txt");
  EXPECT_FALSE(Button(3)->isEnabled());
}

TEST_F(PatternTest, StarButtonKeepsTheFolderAndAsksForEveryFile) {
  struct Row {
    QString before;
    QString after;
  };
  // The last "/" before the final character ends the folder, and what follows it becomes "*.*". In
  // "/home/u/photos/" the final "/" is passed over, so the cut falls after "/home/u/" and "photos"
  // goes too; "/" alone leaves no folder.
  const std::vector<Row> rows = {
      {"/home/u/photos/img01.jpg", "/home/u/photos/*.*"},
      {"/home/u/photos/*.jpg", "/home/u/photos/*.*"},
      {"/home/u/photos/*.*", "/home/u/photos/*.*"},
      {"/home/u/photos/", "/home/u/*.*"},
      {"/", "*.*"},
      {"readme.txt", "*.*"},
      {"", "*.*"},
      {"/home/u/fotos\u00e9/\U0001F600", "/home/u/fotos\u00e9/*.*"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.before.toStdString());
    Edit(1)->setText(row.before);
    QSignalSpy changes(Edit(1), &QLineEdit::textChanged);
    Click(Button(2));
    EXPECT_EQ(Edit(1)->text(), row.after);
    // The spy is made after setText, so it counts the button's change alone: one signal, or none
    // where the pattern already ended in "*.*".
    EXPECT_EQ(changes.count(), row.before == row.after ? 0 : 1);
    EXPECT_TRUE(Button(3)->isEnabled());
  }
}

TEST_F(PatternTest, BrowsePutsTheChosenFileIntoThePattern) {
  dialogs.answers = {QString("/home/u/photos/img01.jpg")};
  Click(Button(1));
  ASSERT_EQ(dialogs.asked.size(), 1u);
  const QtFileDialog& asked = dialogs.asked[0];
  EXPECT_EQ(asked.mode, FileDialog::Mode::kOpen);
  EXPECT_EQ(asked.filter, "Any file (*)");
  EXPECT_EQ(asked.defaultSuffix, "");
  EXPECT_EQ(asked.initialFolder, "");  // no profile action yet: the platform chooses
  EXPECT_EQ(Edit(1)->text(), "/home/u/photos/img01.jpg");
  EXPECT_TRUE(Button(3)->isEnabled());
}

TEST_F(PatternTest, CancelledBrowseChangesNothing) {
  TypePattern("/data/*.txt");
  // An empty optional answers the dialog as a cancel.
  dialogs.answers = {std::nullopt};
  Click(Button(1));
  EXPECT_EQ(Edit(1)->text(), "/data/*.txt");
  EXPECT_TRUE(Button(3)->isEnabled());
}

}  // namespace
}  // namespace quindova::ui::testing
