#include "run/Attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/LogLine.h"
#include "run/RunBatch.h"
#include "run/tests/RunFixture.h"

namespace quindova::run {
namespace {

using testsupport::Line;
using testsupport::Pattern;
using testsupport::Prefixing;
using testsupport::RunAndRecord;
using testsupport::RunOutcome;
using testsupport::RunTree;

// Ticked boxes, as the bits of the flags they stand for.
struct Boxes {
  std::uint32_t accepted = 0;
  bool any = false;
  std::uint32_t desired = 0;
};

RunOptions WithBoxes(const Boxes& boxes) {
  RunOptions o;
  o.acceptReadOnly = boxes.accepted & platform::kReadOnly;
  o.acceptHidden = boxes.accepted & platform::kHidden;
  o.acceptSystem = boxes.accepted & platform::kSystem;
  o.acceptArchive = boxes.accepted & platform::kArchive;
  o.acceptAny = boxes.any;
  o.setReadOnly = boxes.desired & platform::kReadOnly;
  o.setHidden = boxes.desired & platform::kHidden;
  o.setSystem = boxes.desired & platform::kSystem;
  o.setArchive = boxes.desired & platform::kArchive;
  return o;
}

TEST(IsAccepted, EachFlagFromItsOwnBit) {
  struct Row {
    Boxes boxes;
    std::uint32_t word;
    bool accepted;
  };
  const Row rows[] = {
      {{0, false, 39}, 39, false},
      {{0, true, 0}, 0, true},
      {{0, true, 0}, 128, true},
      {{platform::kHidden, false, 0}, 3, true},
      {{platform::kSystem, false, 0}, 3, false},
      {{platform::kArchive, false, 0}, 32, true},
      {{platform::kArchive, false, 0}, 33, true},
      {{platform::kArchive, false, 0}, 34, true},
      {{platform::kArchive, false, 0}, 36, true},
      {{platform::kArchive, false, 0}, 1, false},
      {{platform::kArchive, false, 0}, 6, false},
      {{platform::kArchive, false, 0}, 128, false},
      {{platform::kArchive, false, 0}, 8224, true},
      {{platform::kArchive, false, 0}, 48, true},
      {{platform::kReadOnly, false, 0}, 16 | 8 | 128 | 8192, false},
      {{platform::kReadOnly | platform::kSystem, false, 0}, 4, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsAccepted(row.word, WithBoxes(row.boxes)), row.accepted)
        << "accepted " << row.boxes.accepted << " word " << row.word;
  }
  EXPECT_EQ(DesiredWord(WithBoxes({0, false, 0})), 0u);
  EXPECT_EQ(DesiredWord(WithBoxes({0, false, 39})), 39u);
  EXPECT_EQ(DesiredWord(WithBoxes({0, false, platform::kHidden})), 2u);
}

// Each row treats one entry of its own through a run, then reads the word the platform
// lists for it: the desired word replaces the flags as a whole, or nothing changes.
// "Modify attributes" stays unticked in every row: only the accepted and desired boxes
// decide.
TEST(UpdateAttributes, RewritesAcceptedEntriesOnDisk) {
  QUINDOVA_SKIP_UNDER_WINE(testsupport::kWineKeepsArchiveAndFolderReadOnly);
  using platform::kArchive;
  using platform::kHidden;
  using platform::kReadOnly;
  using platform::kSystem;
  struct Row {
    bool folder;
    std::uint32_t flags;  // stored before the run
    Boxes boxes;
    std::uint32_t listedAfter;
  };
  const Row rows[] = {
      {false, kHidden, {0, false, kReadOnly | kSystem}, kHidden},
      {false, 39, {0, true, 0}, 128},
      {false, kSystem | kArchive, {0, true, kHidden | kReadOnly}, 3},
      {false, kHidden, {kHidden, false, kReadOnly}, kReadOnly},
      {false, kHidden | kArchive, {kHidden, false, kReadOnly}, kReadOnly},
      {false, kReadOnly, {kHidden, false, kReadOnly | kSystem}, kReadOnly},
      {false, kReadOnly | kArchive, {kHidden, false, kSystem}, kReadOnly | kArchive},
      {false, 3, {kHidden, false, kArchive}, kArchive},
      {false, 3, {kSystem, false, kArchive}, 3},
      {false, 39, {kArchive, false, kArchive}, kArchive},
      {false, 6, {kArchive, false, 0}, 6},
      {false, 0, {kArchive, false, kHidden}, 128},
      {false, 0, {0, true, kArchive}, kArchive},
      {true, 0, {0, true, kReadOnly}, 17},
      {true, kArchive, {kArchive, false, kHidden}, 18},
      {true, kHidden, {kSystem, false, 0}, 18},
      {true, kReadOnly | kSystem, {0, true, 0}, 16},
  };
  RunTree tree;
  int index = 0;
  for (const Row& row : rows) {
    const std::string name = "e" + std::to_string(index++);
    if (row.folder) {
      tree.createDir(name);
    } else {
      tree.createFile(name);
    }
    tree.SetWord(name, row.flags);
    const std::uint32_t listedBefore = *tree.ListedWord(name);

    RunOptions options = WithBoxes(row.boxes);
    options.pattern = tree / name;
    const RunOutcome run = RunAndRecord(options);

    // The line shows the entry as listed, before the change.
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             Line(tree / name, std::string(AttributeNote(listedBefore)), name)}))
        << name;
    EXPECT_EQ(tree.ListedWord(name), row.listedAfter) << name;
  }
}

// "Any" with no desired flag clears every flag of every entry of the walk, in subfolders
// too, while the folder being walked and its parent, listed as "." and "..", stay as they
// were. The subfolder was cleared while its parent was walked, so its own "." shows that.
TEST(UpdateAttributes, AnyWithNoDesiredFlagsClearsAllButSelfAndParent) {
  QUINDOVA_SKIP_UNDER_WINE(testsupport::kWineKeepsArchiveAndFolderReadOnly);
  RunTree tree;
  tree.createDir("top/sub");
  tree.createFile("top/ro");
  tree.SetWord("top/ro", platform::kReadOnly | platform::kArchive);
  tree.createFile("top/sub/hs");
  tree.SetWord("top/sub/hs", platform::kHidden | platform::kSystem);
  tree.SetWord("top/sub", platform::kHidden);
  tree.SetWord("top", platform::kHidden);
  RunOptions options = Pattern(tree / "top/*.*");
  options.acceptAny = true;

  const RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           Line(tree / "top/.", "(hidden file)", "."),
                           Line(tree / "top/..", "", ".."),
                           Line(tree / "top/ro", "(read only file)", "ro"),
                           Line(tree / "top/sub", "(hidden file)", "sub"),
                           Line(tree / "top/sub/.", "", "."),
                           Line(tree / "top/sub/..", "(hidden file)", ".."),
                           Line(tree / "top/sub/hs", "(system, hidden file)", "hs"),
                       }));
  EXPECT_EQ(tree.ListedWord("top/ro"), platform::kNormal);
  EXPECT_EQ(tree.ListedWord("top/sub/hs"), platform::kNormal);
  EXPECT_EQ(tree.ListedWord("top/sub"), platform::kDirectory);
  EXPECT_EQ(tree.ListedWord("top"), platform::kDirectory | platform::kHidden);
  EXPECT_EQ(tree.RootWord(), platform::kDirectory);
  EXPECT_EQ(run.result.attributesChanged, 3u);
}

// Renaming and re-flagging never reach "." and "..": their lines name their own names.
TEST(UpdateAttributes, SelfAndParentAreNeitherRenamedNorReflagged) {
  RunTree tree;
  tree.createDir("sub");
  tree.createFile("sub/f");
  RunOptions options = Prefixing(tree / "sub/*.*", "p");
  options.addPostfix = true;
  options.postfix = "q";
  options.acceptAny = true;
  options.setReadOnly = options.setHidden = options.setSystem = options.setArchive = true;

  const RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{Line(tree / "sub/.", "", "."),
                                                 Line(tree / "sub/..", "", ".."),
                                                 Line(tree / "sub/f", "", "pf.q")}));
  EXPECT_EQ(tree.ListedWord("sub/pf.q"), 39u);
  EXPECT_EQ(tree.ListedWord("sub"), platform::kDirectory);
  EXPECT_EQ(tree.RootWord(), platform::kDirectory);
  EXPECT_EQ(run.result.failures(), 0u);
}

// A queued folder is walked in the same run although its new flags would keep a later run
// out of it.
TEST(UpdateAttributes, ChangedSubfolderIsWalkedThisRunOnly) {
  QUINDOVA_SKIP_UNDER_WINE(testsupport::kWineKeepsArchiveAndFolderReadOnly);
  RunTree tree;
  tree.createDir("sub");
  tree.createFile("sub/sin");
  RunOptions options = Pattern(tree / "s*");
  options.acceptAny = true;
  options.setReadOnly = true;

  const RunOutcome first = RunAndRecord(options);
  EXPECT_EQ(first.lines, (std::vector<std::string>{Line(tree / "sub", "", "sub"),
                                                   Line(tree / "sub/sin", "", "sin")}));
  EXPECT_EQ(tree.ListedWord("sub"), 17u);

  const RunOutcome second = RunAndRecord(options);
  EXPECT_EQ(second.lines,
            (std::vector<std::string>{Line(tree / "sub", "(read only file)", "sub")}));
}

}  // namespace
}  // namespace quindova::run
