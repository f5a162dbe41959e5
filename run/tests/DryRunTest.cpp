// The dry run against the run itself on random trees: the same lines, the same outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/FileServices.h"
#include "run/RunBatch.h"
#include "run/tests/RunFixture.h"
#include "testsupport/TempTree.h"
#include "testsupport/TreePlatform.h"

namespace quindova::run {
namespace {

using testsupport::ExpectDryRunIsTheRun;
using testsupport::Line;
using testsupport::RunOutcome;

// Names that the transforms below make collide, take each other's places, or make hidden.
const char* const kNames[] = {"a", "b", "ab", "ba", "aab", ".a", ".b", "a.x", "b.x", "ax"};
const std::uint32_t kStoredFlags[] = {platform::kHidden, platform::kReadOnly, platform::kSystem,
                                      platform::kArchive, platform::kHidden | platform::kArchive};

// A random tree of files and folders, some flagged, some files with a second name in
// another folder.
class RandomTree {
 public:
  RandomTree(const testsupport::TempTree& tree, std::uint32_t seed) : tree_(tree), random_(seed) {}

  void Fill(bool hardLinks) {
    folders_.push_back("");
    FillFolder("", 0);
    if (!hardLinks || files_.empty()) return;
    for (std::size_t i = 1 + Pick(3); i > 0; --i) {
      const std::string& file = files_[Pick(files_.size())];
      const std::string link =
          folders_[Pick(folders_.size())] + (Pick(3) == 0 ? ".l" : "l") + std::to_string(i);
      std::error_code error;
      std::filesystem::create_hard_link(testsupport::FsPath(tree_ / file),
                                        testsupport::FsPath(tree_ / link), error);
    }
  }

  std::size_t Pick(std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_);
  }

 private:
  void FillFolder(const std::string& folder, int depth) {
    for (std::size_t i = Pick(6); i > 0; --i) {
      const std::string path = folder + kNames[Pick(std::size(kNames))];
      if (tree_.exists(path)) continue;
      if (depth < 3 && Pick(3) == 0) {
        tree_.createDir(path);
        folders_.push_back(path + "/");
        FillFolder(path + "/", depth + 1);
      } else {
        tree_.createFile(path);
        files_.push_back(path);
      }
      if (Pick(3) == 0) tree_.storeFlags(path, kStoredFlags[Pick(std::size(kStoredFlags))]);
    }
  }

  const testsupport::TempTree& tree_;
  std::mt19937 random_;
  std::vector<std::string> folders_;  // relative, ending in "/"; the root is ""
  std::vector<std::string> files_;
};

// Random options that rename and re-flag.
RunOptions RandomOptions(RandomTree& random, const std::string& folder) {
  const char* const masks[] = {"*", "*.*", "a*", "*b*"};
  RunOptions options;
  options.pattern = folder + masks[random.Pick(std::size(masks))];
  options.modifyName = random.Pick(4) != 0;
  switch (random.Pick(5)) {
    case 0:
      options.addPrefix = true;
      options.prefix = "a";
      break;
    case 1:
      options.addPrefix = true;
      options.prefix = ".";
      break;
    case 2:
      options.cutFirst = true;
      options.cutFirstCount = "1";
      break;
    case 3:
      options.removeFromName = true;
      options.removeText = "a";
      break;
    default:
      options.addPostfix = true;
      options.postfix = "x";
      break;
  }
  options.acceptAny = random.Pick(2) == 0;
  options.acceptHidden = random.Pick(2) == 0;
  options.acceptReadOnly = random.Pick(3) == 0;
  options.setHidden = random.Pick(2) == 0;
  // Wine ignores read only on a folder, where Windows keeps it: a folder's "." line would
  // show the flag the run asked for, which Wine never gave. Under Wine it is not asked for.
  options.setReadOnly = random.Pick(4) == 0 && !testsupport::RunningUnderWine();
  options.setSystem = random.Pick(5) == 0;
  options.setArchive = random.Pick(3) == 0;
  return options;
}

// A name that differs from an entry's own in letter case alone is no clash with that entry,
// on a volume that ignores case (Windows, Wine) as on one that keeps it.
TEST(DryRun, ACaseOnlyRenameIsNoClashWithItself) {
  testsupport::TempTree tree;
  tree.createFile("abc");
  tree.createDir("def");
  RunOptions options = testsupport::Pattern(tree.path() + "*");
  options.modifyName = true;
  options.caseMode = 1;  // upper case
  ExpectDryRunIsTheRun(options);
}

// A folder renamed away, and another renamed into its place before the walk reaches it:
// the walk lists the newcomer under the path it queued.
TEST(DryRun, WalksAFolderThatTookTheNameOfAQueuedOne) {
  testsupport::TempTree tree;
  tree.createDir("ab");
  tree.createDir("b");
  tree.createFile("b/in_b");
  const RunOutcome run = ExpectDryRunIsTheRun(testsupport::Prefixing(tree.path() + "*", "a"));
  EXPECT_EQ(run.lines.back(), Line(tree / "ab/in_b", "", "ain_b"));
  EXPECT_TRUE(tree.exists("ab/ain_b"));
}

// Every entry made hidden: a folder's "." line, listed after its parent gave it the flag,
// and its ".." line, show the flags given.
TEST(DryRun, ShowsTheFlagsAFolderWasJustGiven) {
  testsupport::TempTree tree;
  tree.createDir("sub/deeper");
  tree.createFile("sub/deeper/f");
  RunOptions options = testsupport::Pattern(tree.path() + "*");
  options.acceptAny = true;
  options.setHidden = true;
  const RunOutcome run = ExpectDryRunIsTheRun(options);
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                      Line(tree / "sub/deeper/..", "(hidden file)", "..")),
            run.lines.end());
}

TEST(DryRun, GivesTheLinesAndOutcomeOfTheRunOnRandomTrees) {
  // Wine keeps a file's flags with the file, so that every name of it lists a change made
  // through one of them; Windows lists the word its folder's entry holds. Hard links are
  // left to the Linux build, whose listings read the word afresh like Wine's.
  const bool hardLinks = !testsupport::RunningUnderWine();
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testsupport::TempTree tree;
    RandomTree random(tree, seed);
    random.Fill(hardLinks);
    const RunOptions options = RandomOptions(random, tree.path());

    ExpectDryRunIsTheRun(options);
  }
}

}  // namespace
}  // namespace quindova::run
