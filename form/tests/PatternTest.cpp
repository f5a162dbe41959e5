// The pattern field: Apply's availability, the "*.*" button and Browse.

#include "form/tests/FormFixture.h"

namespace quindova::form::testing {
namespace {

// Button3 follows Edit1 on each change of the text, in both directions. The test is for emptiness
// only, so nothing is trimmed and three blanks count as a pattern.
TEST(FormPatternTest, ApplyIsAvailableExactlyWhileThePatternHoldsText) {
  Window window;
  Form1Logic& form = window.form;
  EXPECT_FALSE(form.Enabled(Button3));
  form.UserSetsText(Edit1, "a");
  EXPECT_TRUE(form.Enabled(Button3));
  form.UserSetsText(Edit1, "");
  EXPECT_FALSE(form.Enabled(Button3));
  form.UserSetsText(Edit1, "   ");
  EXPECT_TRUE(form.Enabled(Button3));
}

TEST(FormPatternTest, SettingTheTextItHoldsRunsNoRule) {
  Window window;
  window.form.UserSetsText(Edit1, "/data/*.txt");
  window.form.SetEnabled(Button3, false);  // so that a rule that ran would show
  // The field is not empty, so its rule would switch Button3 back on. The button staying off shows
  // that an equal text stops before the rule.
  window.form.SetText(Edit1, "/data/*.txt");
  EXPECT_FALSE(window.form.Enabled(Button3));
}

// The folder part is kept, whatever the platform's separators; a final separator is passed
// over, so that folder goes too.
TEST(FormPatternTest, StarButtonKeepsTheFolderAndAsksForEveryFile) {
  struct Row {
    const char* separators;
    std::string before;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"/", "/home/u/photos/img01.jpg", "/home/u/photos/*.*"},
      {"/", "/home/u/photos/*.jpg", "/home/u/photos/*.*"},
      {"/", "/home/u/photos/*.*", "/home/u/photos/*.*"},
      {"/", "/home/u/photos/", "/home/u/*.*"},
      {"/", "/", "*.*"},
      {"/", "readme.txt", "*.*"},
      {"/", "", "*.*"},
      {"/", "C:\\photos\\img01.jpg", "*.*"},
      {"/", "/home/u/fotos\u00e9/\U0001F600", "/home/u/fotos\u00e9/*.*"},
      {"\\/", "C:\\photos\\img01.jpg", "C:\\photos\\*.*"},
      {"\\/", "C:\\photos\\*.jpg", "C:\\photos\\*.*"},
      {"\\/", "C:\\photos\\*.*", "C:\\photos\\*.*"},
      {"\\/", "C:\\photos\\", "C:\\*.*"},
      {"\\/", "C:\\", "*.*"},
      {"\\/", "C:/photos/a.txt", "C:/photos/*.*"},
      {"\\/", "readme.txt", "*.*"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.before + " with separators " + row.separators);
    Window window(FormSettings{row.separators, nullptr});
    window.form.SetText(Edit1, row.before);
    // Setting up the text was itself recorded, so the list is emptied to count only what the click
    // causes.
    window.shown.changes.clear();
    window.Click(Button2);
    EXPECT_EQ(window.form.Text(Edit1), row.after);
    const auto textChanges = std::count(window.shown.changes.begin(), window.shown.changes.end(),
                                        std::pair{Edit1, Aspect::kText});
    // A pattern that already ends in "*.*" is set to the text it holds, which must not be reported
    // to the front end.
    EXPECT_EQ(textChanges, row.before == row.after ? 0 : 1);
    EXPECT_TRUE(window.form.Enabled(Button3));
  }
}

TEST(FormPatternTest, BrowsePutsTheChosenFileIntoThePattern) {
  Window window;
  window.dialogs.answers = {std::string("/home/u/photos/img01.jpg")};
  window.Click(Button1);
  ASSERT_EQ(window.dialogs.asked.size(), 1u);
  const FileDialog expected{FileDialog::Mode::kOpen, "Any file", "*", "", ""};
  EXPECT_EQ(window.dialogs.asked[0], expected);  // no profile action yet: the platform chooses
  EXPECT_EQ(window.form.Text(Edit1), "/home/u/photos/img01.jpg");
  EXPECT_TRUE(window.form.Enabled(Button3));
}

TEST(FormPatternTest, CancelledBrowseChangesNothing) {
  Window window;
  window.form.UserSetsText(Edit1, "/data/*.txt");
  window.dialogs.answers = {std::nullopt};
  // Typing the pattern left entries here; without them, an empty list proves that the cancelled
  // dialog touched no control.
  window.shown.changes.clear();
  window.Click(Button1);
  EXPECT_EQ(window.form.Text(Edit1), "/data/*.txt");
  EXPECT_TRUE(window.form.Enabled(Button3));
  EXPECT_TRUE(window.shown.changes.empty());
}

}  // namespace
}  // namespace quindova::form::testing
