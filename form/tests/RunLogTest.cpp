// What a run leaves for the windows: its lines as they show them, its progress in the title
// no more often than asked, and a walk that fails part-way ending as a run that stopped.

#include <cerrno>
#include <set>
#include <stdexcept>

#include "form/tests/FormFixture.h"
#include "platform/Paths.h"
#include "run/LogLine.h"
#include "run/tests/RunFixture.h"
#include "testsupport/HeldFileServices.h"
#include "testsupport/TempTree.h"

namespace quindova::form::testing {
namespace {

TEST(FormRunLog, HoldsTheDirectRunsLinesAsWindowsShowThem) {
  // A Latin-1 name where names are bytes; Windows names are UTF-16, so there an accented one.
  const std::string odd =
      platform::PathSeparator() == '/' ? "\xE9t\xE9.txt" : "\xC3\xA9t\xC3\xA9.txt";
  testsupport::TempTree direct, tree;
  for (testsupport::TempTree* folder : {&direct, &tree}) {
    folder->createFile("a.txt");
    folder->createFile(odd);
    folder->createDir("sub.d");
    folder->createFile("sub.d/b.txt");
  }
  const testsupport::RunOutcome expected =
      testsupport::RunAndRecord(testsupport::Prefixing(direct.path() + "*", "x_"));

  Window window;
  window.form.UserSetsText(Edit1, tree.path() + "*");
  window.Click({CheckBox12, CheckBox13});
  window.form.UserSetsText(Edit2, "x_");
  window.Click(Button3);

  std::vector<std::string> shown;
  for (std::string line : expected.lines) {
    line.replace(0, direct.path().size(), tree.path());
    shown.emplace_back();
    run::AppendShownUtf8(shown.back(), line);
  }
  EXPECT_EQ(LinesOf(window.form.LogText()), shown);
  EXPECT_EQ(window.form.Log()->LineCount(), shown.size());
  EXPECT_EQ(tree.names(), std::set<std::string>({"x_a.txt", "x_sub.d", "x_" + odd}));
}

TEST(FormRunLog, TheTitleShowsProgressNoMoreOftenThanTheInterval) {
  testsupport::TempTree tree;
  for (const char* folder : {"f1", "f2", "f3"}) {
    tree.createDir(folder);
    tree.createFile(folder + std::string("/x"));
  }
  struct Case {
    std::chrono::milliseconds interval;
    std::size_t reports;  // the run reports after each of its four folders
    bool lastShowsAll;
  };
  for (const Case& c :
       {Case{std::chrono::milliseconds(0), 4, true}, Case{std::chrono::hours(1), 1, false}}) {
    SCOPED_TRACE(c.interval.count());
    FormSettings settings;
    settings.progressInterval = c.interval;
    Window window(settings);
    window.form.UserSetsText(Edit1, tree.path() + "*");
    window.Click(Button3);
    const std::vector<std::string>& titles = window.shown.titles;
    ASSERT_EQ(titles.size(), c.reports + 2);
    EXPECT_EQ(titles.front(), ProgressTitle(0));
    EXPECT_EQ(titles.back(), "Quindova");
    const std::string all = ProgressTitle(window.form.LastRunResult().entriesListed);
    EXPECT_EQ(titles[c.reports] == all, c.lastShowsAll);
  }
}

// The system's file services, failing for good at the listing number `failAt`.
class FailingFiles final : public testsupport::ForwardingFileServices {
 public:
  explicit FailingFiles(int failAt) : failAt_(failAt) {}

  using ForwardingFileServices::ListFolder;
  std::vector<platform::ListedEntry> ListFolder(const std::string& folder, const std::string& mask,
                                                platform::Status& status) override {
    if (++listings_ == failAt_) throw std::runtime_error("the medium went away");
    return ForwardingFileServices::ListFolder(folder, mask, status);
  }

 private:
  const int failAt_;
  int listings_ = 0;
};

TEST(FormRunLog, AWalkThatFailsPartWayShowsItsLinesRestoresTheWindowAndSaysWhy) {
  testsupport::TempTree tree;
  tree.createFile("a.txt");
  tree.createDir("sub");
  tree.createFile("sub/b.txt");
  FailingFiles files(2);  // the first folder's (the match test's too), then its subfolder's
  Window window(FormSettings{"/", &files});
  window.form.UserSetsText(Edit1, tree.path() + "*");
  window.Click({CheckBox12, CheckBox13});
  window.form.UserSetsText(Edit2, "x_");
  window.Click(Button3);

  EXPECT_FALSE(window.form.Running());
  EXPECT_EQ(window.form.Title(), "Quindova");
  EXPECT_TRUE(window.form.LogWindowVisible());
  EXPECT_TRUE(window.form.Enabled(Button3));
  // Every entry renamed before the failure has its line.
  const std::vector<std::string> lines = LinesOf(window.form.LogText());
  EXPECT_TRUE(tree.exists("x_a.txt"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.ends_with("x_a.txt"); }),
            1);
  EXPECT_EQ(window.dialogs.failures,
            std::vector<std::string>{"The run ended early: the medium went away."});
}

// The system's file services, refusing to list one folder as a folder the user may not read
// refuses: root, who runs the tests, reads every folder.
class RefusingFiles final : public testsupport::ForwardingFileServices {
 public:
  explicit RefusingFiles(std::string refused) : refused_(std::move(refused)) {}

  using ForwardingFileServices::ListFolder;
  std::vector<platform::ListedEntry> ListFolder(const std::string& folder, const std::string& mask,
                                                platform::Status& status) override {
    if (folder == refused_) {
      status = platform::Status::Failure(EACCES, "permission denied");
      return {};
    }
    return ForwardingFileServices::ListFolder(folder, mask, status);
  }

 private:
  const std::string refused_;
};

// A run that did nothing says why, in quindova-batch's words: after Apply in a notice the
// user reads and dismisses, and in the preview's title. Nothing is touched and no line is
// written.
TEST(FormRunLog, ARunThatDoesNothingSaysWhy) {
  testsupport::TempTree tree;
  tree.createFile("a.txt");
  tree.createDir("locked");
  tree.createFile("locked/b.txt");
  const std::set<std::string> before = tree.names();
  const std::string sep(1, platform::PathSeparator());
  RefusingFiles files(tree / "locked" + sep);
  struct Case {
    std::string pattern;
    std::string words;
  };
  const std::vector<Case> cases = {
      {tree / "*.xyz", "no entry matches " + tree / "*.xyz"},
      {tree / "missing" + sep + "*.txt", "no such folder: " + tree / "missing" + sep},
      {tree / "locked" + sep + "*.txt",
       "cannot read the folder: " + tree / "locked" + sep + " (permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Window window(FormSettings{platform::PathSeparator() == '/' ? "/" : "\\/", &files});
    window.form.UserSetsText(Edit1, c.pattern);
    window.Click({CheckBox12, CheckBox13});
    window.form.UserSetsText(Edit2, "x_");

    window.form.ShowPreview();
    EXPECT_EQ(window.form.LogTitle(), PreviewTitle() + ": " + c.words);
    window.Click(Button3);
    EXPECT_EQ(window.dialogs.failures, std::vector<std::string>{c.words});
    EXPECT_TRUE(window.form.LogWindowVisible());
    EXPECT_EQ(window.form.LogText(), "");
    EXPECT_EQ(window.form.LogTitle(), "Quindova");
    EXPECT_TRUE(window.form.Enabled(Button3));
  }
  EXPECT_EQ(tree.names(), before);
}

}  // namespace
}  // namespace quindova::form::testing
