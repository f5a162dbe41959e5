#include "run/RunBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/LogLine.h"
#include "run/tests/RunFixture.h"
#include "testsupport/HeldFileServices.h"

namespace quindova::run {
namespace {

using testsupport::Line;
using testsupport::Pattern;
using testsupport::Prefixing;
using testsupport::RecordingSink;
using testsupport::RunAndRecord;
using testsupport::RunOutcome;
using testsupport::RunTree;

// Folder A holds b.txt and the subfolders B and C; B holds D. Every folder is listed once,
// A first, then the folders A queued in listing order, then the folders those queued.
TEST(RunBatch, WalksBreadthFirstWithOneLinePerEntry) {
  RunTree tree;
  tree.createFile("b.txt");
  tree.createDir("B/D");
  tree.createDir("C");
  const std::string a = tree.path();
  RunOptions options = Pattern(a + "*.*");
  // Name texts are read only while Modify name is ticked.
  options.addPrefix = true;
  options.prefix = "x_";

  RecordingSink sink;
  RunResult result;
  ASSERT_TRUE(RunBatch(options, sink, &result));

  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            Line(a + ".", "", "."),
                            Line(a + "..", "", ".."),
                            Line(a + "B", "", "B"),
                            Line(a + "b.txt", "", "b.txt"),
                            Line(a + "C", "", "C"),
                            Line(tree / "B/.", "", "."),
                            Line(tree / "B/..", "", ".."),
                            Line(tree / "B/D", "", "D"),
                            Line(tree / "C/.", "", "."),
                            Line(tree / "C/..", "", ".."),
                            Line(tree / "B/D/.", "", "."),
                            Line(tree / "B/D/..", "", ".."),
                        }));
  EXPECT_TRUE(result.matched);
  EXPECT_EQ(result.foldersListed, 4u);
  EXPECT_EQ(result.entriesListed, 12u);
  EXPECT_EQ(result.renamed + result.attributesChanged + result.failures(), 0u);
  EXPECT_TRUE(tree.exists("b.txt"));

  // Progress after every folder, the counts growing as the walk goes.
  ASSERT_EQ(sink.progress.size(), 4u);
  EXPECT_EQ(sink.progress[0].foldersListed, 1u);
  EXPECT_EQ(sink.progress[0].entriesListed, 5u);
  EXPECT_EQ(sink.progress[0].foldersQueued, 2u);
  EXPECT_EQ(sink.progress[3].entriesListed, 12u);
  EXPECT_EQ(sink.progress[3].foldersQueued, 0u);
}

// Only a folder listed with exactly 16 or 18 is entered: hidden lets the walk in, system
// keeps it out, on every platform.
TEST(RunBatch, EntersHiddenFoldersButNotSystemFolders) {
  RunTree tree;
  struct Folder {
    std::string name;
    std::uint32_t flags;
    bool entered;
  };
  const Folder folders[] = {
      {"plain", 0, true},
      {"hidden", platform::kHidden, true},
      {"system", platform::kSystem, false},
      {"both", platform::kSystem | platform::kHidden, false},
  };
  for (const Folder& f : folders) {
    tree.createDir(f.name);
    tree.createFile(f.name + "/in");
    if (f.flags != 0) tree.SetWord(f.name, f.flags);
    ASSERT_EQ(tree.ListedWord(f.name), platform::kDirectory | f.flags) << f.name;
  }
  const RunOutcome run = RunAndRecord(Pattern(tree.path() + "*.*"));
  for (const Folder& f : folders) {
    const std::string inner = Line(tree / (f.name + "/in"), "", "in");
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), inner), f.entered ? 1 : 0) << f.name;
  }
  EXPECT_EQ(run.result.foldersListed, 3u);
}

// The mask decides at every level which entries are listed and so which folders are entered.
TEST(RunBatch, MaskSelectsEntriesAtEveryLevel) {
  RunTree tree;
  tree.createFile("a.txt");
  tree.createFile("B.TXT");
  tree.createFile("noext");
  tree.createDir("old");
  tree.createFile("old/x.txt");
  tree.createFile("old/old");
  tree.createDir("notes.txt");
  tree.createFile("notes.txt/in.txt");
  tree.createFile("notes.txt/skip.dat");
  const std::string r = tree.path();
  auto same = [&](const std::string& relative, const std::string& name) {
    return Line(tree / relative, "", name);
  };

  struct Row {
    std::string pattern;
    bool matched;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {r + "*.txt",
       true,
       {same("a.txt", "a.txt"), same("B.TXT", "B.TXT"), same("notes.txt", "notes.txt"),
        same("notes.txt/in.txt", "in.txt")}},
      {r + "?.TXT", true, {same("a.txt", "a.txt"), same("B.TXT", "B.TXT")}},
      {r + "A.TXT", true, {same("a.txt", "a.txt")}},
      {r + "noext.", true, {same("noext", "noext")}},
      // A folder named without a mask: its own line, then inside it only entries so named.
      {r + "old", true, {same("old", "old"), same("old/old", "old")}},
      {r + "*.xyz", false, {}},
      {r, false, {}},
      {tree / "missing/*.*", false, {}},
  };
  for (const Row& row : rows) {
    const RunOutcome run = RunAndRecord(Pattern(row.pattern));
    EXPECT_EQ(run.matched, row.matched) << row.pattern;
    EXPECT_EQ(run.lines, row.lines) << row.pattern;
  }
}

// A pattern without a separator names entries of the current folder; its lines stay relative, and
// so do the folders it queues. A relative folder works the same way.
TEST(RunBatch, RelativePatternKeepsRelativeLines) {
  RunTree tree;
  tree.createFile("a.txt");
  tree.createDir("sub.txt");
  tree.createFile("sub.txt/in.txt");
  tree.createDir("data");
  tree.createFile("data/d.txt");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(testsupport::FsPath(tree.path()));
  const std::string separator(1, platform::PathSeparator());

  const RunOutcome bare = RunAndRecord(Pattern("*.txt"));
  const RunOutcome nested = RunAndRecord(Pattern("data" + separator + "*.txt"));
  std::filesystem::current_path(before);

  EXPECT_TRUE(bare.matched);
  EXPECT_EQ(bare.lines,
            (std::vector<std::string>{Line("a.txt", "", "a.txt"), Line("sub.txt", "", "sub.txt"),
                                      Line("sub.txt" + separator + "in.txt", "", "in.txt")}));
  EXPECT_EQ(nested.lines,
            (std::vector<std::string>{Line("data" + separator + "d.txt", "", "d.txt")}));
}

// The subfolder is queued under its listed name before the name step renames it; when its
// turn comes that folder is gone, so its content is left as it was.
TEST(RunBatch, RenamedSubfolderIsNotWalked) {
  RunTree tree;
  tree.createDir("sub");
  tree.createFile("sub/in.txt", "content");
  RunOptions options = Prefixing(tree.path() + "*.*", "x_");

  const RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{Line(tree / ".", "", "."), Line(tree / "..", "", ".."),
                                      Line(tree / "sub", "", "x_sub")}));
  EXPECT_FALSE(tree.exists("sub"));
  EXPECT_EQ(tree.contents("x_sub/in.txt"), "content");
  EXPECT_EQ(run.result.renamed, 1u);
  EXPECT_EQ(run.result.failures(), 0u);
}

// A new name that another entry bears already: nothing is replaced, the line shows the
// computed name and says the rename failed, and the attribute step acts on the entry under
// the name it still bears, never on the other one.
TEST(RunBatch, CollisionReplacesNothingAndIsReported) {
  RunTree tree;
  tree.createFile("a", "mine");
  tree.createFile("pre_a", "theirs");
  RunOptions options = Prefixing(tree / "a", "pre_");
  options.acceptAny = true;
  options.setHidden = options.setArchive = true;

  const RunOutcome run = RunAndRecord(options);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0], Line(tree / "a", "", "pre_a") + " (rename failed: name exists)");
  EXPECT_EQ(tree.contents("a"), "mine");
  EXPECT_EQ(tree.contents("pre_a"), "theirs");
  EXPECT_EQ(tree.ListedWord("a"), platform::kHidden | platform::kArchive);
  EXPECT_EQ(tree.ListedWord("pre_a"), platform::kArchive);
  EXPECT_EQ(run.result.renameFailures, 1u);
  EXPECT_EQ(run.result.renamed, 0u);
  EXPECT_EQ(run.result.attributesChanged, 1u);
}

// A name the steps empty entirely would name the folder itself: the entry keeps its name and
// the line says why.
TEST(RunBatch, EmptyNewNameIsAFailedRename) {
  RunTree tree;
  tree.createFile("a.txt", "kept");
  RunOptions options = Pattern(tree / "a.txt");
  options.modifyName = true;
  options.removeFromName = true;
  options.removeText = "a.txt";
  options.acceptAny = true;
  options.setSystem = options.setArchive = true;

  const RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{Line(tree / "a.txt", "", "") +
                                                 " (rename failed: empty name)"}));
  EXPECT_EQ(tree.contents("a.txt"), "kept");
  EXPECT_EQ(tree.ListedWord("a.txt"), platform::kSystem | platform::kArchive);
  EXPECT_EQ(tree.RootWord(), platform::kDirectory);
}

// An option text holding a path separator would move the entry out of its folder: the rename
// is refused.
TEST(RunBatch, SeparatorInNewNameNeverMovesTheEntry) {
  RunTree tree;
  tree.createDir("sub");
  tree.createFile("sub/f.txt", "x");
  RunOptions options = Prefixing(tree / "sub/f.txt", std::string("..") + platform::PathSeparator());

  const RunOutcome run = RunAndRecord(options);
  ASSERT_EQ(run.lines.size(), 1u);
  // A backslash in the new name shows escaped, as in any name.
  std::string shown;
  AppendEscaped(shown, options.prefix + "f.txt");
  const std::string start = Line(tree / "sub/f.txt", "", shown) + " (rename failed: ";
  EXPECT_EQ(run.lines[0].substr(0, start.size()), start) << run.lines[0];
  EXPECT_EQ(tree.contents("sub/f.txt"), "x");
  EXPECT_FALSE(tree.exists("f.txt"));
}

// Names are renamed by character: a multi-byte name is upper-cased whole, on disk too.
TEST(RunBatch, RenamesUtf8NamesByCharacter) {
  RunTree tree;
  tree.createFile("été.txt", "x");
  RunOptions options = Pattern(tree.path() + "*.txt");
  options.modifyName = true;
  options.caseMode = 1;
  options.cutLast = true;
  options.cutLastCount = "1";

  const RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{Line(tree / "été.txt", "", "ÉTÉ.TX")}));
  EXPECT_EQ(tree.contents("ÉTÉ.TX"), "x");
}

// Modify name asks for a rename of every entry, also when the name comes out unchanged;
// such an entry simply stays.
TEST(RunBatch, UnchangedNamesStayWithoutFailure) {
  RunTree tree;
  tree.createFile("same.txt", "x");
  RunOptions options = Pattern(tree.path() + "*.txt");
  options.modifyName = true;

  const RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{Line(tree / "same.txt", "", "same.txt")}));
  EXPECT_EQ(run.result.renamed + run.result.failures(), 0u);
  EXPECT_EQ(tree.contents("same.txt"), "x");
}

// Progress also comes every 4096 entries inside one long listing.
TEST(RunBatch, ReportsProgressWithinLongListings) {
  RunTree tree;
  for (int i = 0; i < 4100; ++i) tree.createFile("f" + std::to_string(i));
  RecordingSink sink;
  RunResult result;
  ASSERT_TRUE(RunBatch(Pattern(tree.path() + "*"), sink, &result));
  EXPECT_EQ(result.entriesListed, 4102u);
  ASSERT_EQ(sink.progress.size(), 2u);
  EXPECT_EQ(sink.progress[0].entriesListed, 4096u);
  EXPECT_EQ(sink.progress[0].foldersListed, 0u);
  EXPECT_EQ(sink.progress[1].foldersListed, 1u);
}

// Forwards to the real services and counts the listings, so a test can see that the walk
// asks for nothing beyond what it needs.
class CountingFileServices : public testsupport::ForwardingFileServices {
 public:
  int listings = 0;
  int probes = 0;

  using ForwardingFileServices::ListFolder;
  std::vector<platform::ListedEntry> ListFolder(const std::string& folder, const std::string& mask,
                                                platform::Status& status) override {
    ++listings;
    return ForwardingFileServices::ListFolder(folder, mask, status);
  }
  platform::Status ProbeFolder(const std::string& folder) override {
    ++probes;
    return ForwardingFileServices::ProbeFolder(folder);
  }
};

// The match test's listing serves as the first folder's listing; each queued folder is
// listed once, and only folders with a subfolder word are probed.
TEST(RunBatch, ListsEveryFolderOnceAndProbesOnlyCandidates) {
  RunTree tree;
  tree.createDir("s1/s2");
  tree.createDir("s3");
  tree.createFile("f1");
  tree.createFile("s1/f2");
  CountingFileServices files;
  RecordingSink sink;
  ASSERT_TRUE(RunBatch(Pattern(tree.path() + "*.*"), sink, files));
  EXPECT_EQ(files.listings, 4);
  EXPECT_EQ(files.probes, 3);
}

// A sink that asks to stop after its third line: the run ends right after that entry's
// changes and line, leaves every later entry as it was and treats no further folder.
TEST(RunBatch, StopsBetweenEntriesWhenTheSinkAsks) {
  RunTree tree;
  for (const char* name : {"a", "b", "c", "d"}) tree.createFile(name);
  tree.createDir("sub");
  tree.createFile("sub/e");

  struct StoppingSink : RecordingSink {
    bool StopRequested() override { return lines.size() == 3; }
  } sink;
  RunResult result;
  ASSERT_TRUE(RunBatch(Prefixing(tree.path() + "*", "x_"), sink, &result));

  // ".", ".." and "a": only "a" was renamed, and its line is the last.
  ASSERT_EQ(sink.lines.size(), 3u);
  EXPECT_EQ(sink.lines[2], Line(tree.path() + "a", "", "x_a"));
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.entriesListed, 3u);
  EXPECT_EQ(result.renamed, 1u);
  EXPECT_TRUE(tree.exists("x_a"));
  for (const char* name : {"b", "c", "d", "sub", "sub/e"}) EXPECT_TRUE(tree.exists(name)) << name;
}

}  // namespace
}  // namespace quindova::run
