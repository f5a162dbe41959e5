// Taking runs back on what only Linux trees hold: permission bits, symbolic links, and a
// case-only rename (which Wine reports as done while it changes nothing).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "run/RunBatch.h"
#include "run/Undo.h"
#include "run/tests/JournaledRun.h"
#include "run/tests/RunFixture.h"
#include "testsupport/linux/PosixTree.h"

namespace quindova::run {
namespace {

using testsupport::ReadFile;
using testsupport::RecordingSink;
using testsupport::RunJournaled;
using testsupport::TempTree;
using testsupport::Undo;

// The run's tree with permission bits and links at hand.
class RunTree : public testsupport::PosixTree {
 public:
  void SetWord(std::string_view relative, std::uint32_t word) const { storeFlags(relative, word); }
  std::optional<std::uint32_t> ListedWord(std::string_view relative) const {
    return testsupport::ListedWord(*this / relative);
  }
};

// Every entry below the tree's root with its listed word and permission bits: what an undo
// must give back exactly.
std::map<std::string, std::string> Snapshot(const RunTree& tree) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.path())) {
    const std::string relative = entry.path().string().substr(tree.path().size());
    const std::optional<std::uint32_t> word = tree.ListedWord(relative);
    snapshot[relative] = std::to_string(word.value_or(0xFFFFFFFF)) + " " +
                         std::to_string(tree.mode(relative)) + " " +
                         (entry.is_regular_file() ? ReadFile(entry.path().string()) : "");
  }
  return snapshot;
}

// Case and flags on a tree with a walked folder, a renamed folder (not walked), a name
// collision, a link whose flags cannot be set and an entry the flags step does not accept:
// the undo gives back every name, word and permission bit, and a second undo changes nothing.
TEST(Undo, GivesBackTheExactTree) {
  RunTree tree;
  TempTree scratch;
  tree.createFile("A.TXT", "a");
  tree.createFile("E.TXT", "big e");
  tree.createFile("e.txt", "small e");  // E.TXT cannot take its name
  tree.createFile("Plain.TXT", "p");
  tree.SetWord("Plain.TXT", 0);  // not accepted: renamed only
  tree.createFile("RO.TXT", "r", 0444);
  tree.createLink("L.LNK", "A.TXT");  // renamed; its flags cannot be set
  tree.createDir("deep");             // keeps its name, so it is walked
  tree.createFile("deep/B.TXT", "b");
  tree.createFile("deep/c.txt", "c");
  tree.createDir("Upper");  // renamed, so not walked
  tree.createFile("Upper/D.TXT", "d");
  RunOptions options;
  options.pattern = tree.path() + "*";
  options.modifyName = true;
  options.caseMode = 2;
  options.acceptArchive = true;
  options.acceptReadOnly = true;
  options.setReadOnly = true;
  options.setHidden = true;
  const auto before = Snapshot(tree);

  const Journal journal = RunJournaled(options, scratch / "run.journal");
  EXPECT_NE(Snapshot(tree), before);
  EXPECT_TRUE(tree.exists("a.txt") && tree.exists("upper") && tree.exists("deep/b.txt"));
  EXPECT_EQ(tree.mode("a.txt"), 0444u);

  RecordingSink sink;
  const UndoResult undone = Undo(journal, sink);
  EXPECT_EQ(Snapshot(tree), before);
  EXPECT_EQ(undone.failures, 0u) << ::testing::PrintToString(sink.lines);
  EXPECT_FALSE(undone.stopped);
  // Last change first: the walked folder's entries before the first folder's.
  ASSERT_FALSE(sink.lines.empty());
  EXPECT_EQ(sink.lines.front(),
            tree.path() + "deep/c.txt (hidden, read only file) restored to c.txt");
  EXPECT_EQ(sink.lines.back(), tree.path() + "a.txt (hidden, read only file) restored to A.TXT");

  RecordingSink again;
  const UndoResult second = Undo(journal, again);
  EXPECT_EQ(Snapshot(tree), before);
  EXPECT_EQ(second.failures, 0u);
  EXPECT_EQ(second.renamesRestored + second.attributesRestored, 0u);
}

}  // namespace
}  // namespace quindova::run
