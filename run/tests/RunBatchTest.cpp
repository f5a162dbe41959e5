#include "run/RunBatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run/tests/TempTree.h"

namespace quindova::run {
namespace {

using test_support::Line;
using test_support::RecordingSink;
using test_support::RunAndRecord;
using test_support::TempTree;

RunOptions Pattern(const std::string& pattern) {
  RunOptions options;
  options.pattern = pattern;
  return options;
}

// Folder A holds b.txt and the subfolders B and C; B holds D. Every folder is listed once,
// A first, then the folders A queued in listing order, then the folders those queued.
TEST(RunBatch, WalksBreadthFirstWithOneLinePerEntry) {
  TempTree tree;
  tree.CreateFile("b.txt");
  tree.CreateDir("B/D");
  tree.CreateDir("C");
  const std::string a = tree.Folder();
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
                            Line(a + "B/.", "", "."),
                            Line(a + "B/..", "", ".."),
                            Line(a + "B/D", "", "D"),
                            Line(a + "C/.", "", "."),
                            Line(a + "C/..", "", ".."),
                            Line(a + "B/D/.", "", "."),
                            Line(a + "B/D/..", "", ".."),
                        }));
  EXPECT_TRUE(result.matched);
  EXPECT_EQ(result.foldersListed, 4u);
  EXPECT_EQ(result.entriesListed, 12u);
  EXPECT_EQ(result.renamed + result.attributesChanged + result.failures(), 0u);
  EXPECT_TRUE(tree.Exists("b.txt"));

  // Progress after every folder, the counts growing as the walk goes.
  ASSERT_EQ(sink.progress.size(), 4u);
  EXPECT_EQ(sink.progress[0].foldersListed, 1u);
  EXPECT_EQ(sink.progress[0].entriesListed, 5u);
  EXPECT_EQ(sink.progress[0].foldersQueued, 2u);
  EXPECT_EQ(sink.progress[3].entriesListed, 12u);
  EXPECT_EQ(sink.progress[3].foldersQueued, 0u);
}

// Only a folder listed with exactly 16 or 18 is entered; every other folder word, and a
// link to a folder, gets its line but keeps the walk out.
TEST(RunBatch, EntersOnlyFoldersWithWord16Or18) {
  TempTree tree;
  struct Folder {
    std::string name;
    std::uint32_t flags;  // stored flags
    std::uint32_t listed;
    bool entered;
  };
  const std::vector<Folder> folders = {
      {"w16", 0, 16, true},  {"w18", 2, 18, true},   {".dot", 0, 18, true}, {"w17", 1, 17, false},
      {"w20", 4, 20, false}, {"w48", 32, 48, false}, {"w22", 6, 22, false}, {"w19", 3, 19, false},
  };
  for (const Folder& f : folders) {
    tree.CreateDir(f.name);
    tree.CreateFile(f.name + "/in");
    if (f.flags != 0) tree.SetWord(f.name, f.flags);
    ASSERT_EQ(tree.ListedWord(f.name), f.listed) << f.name;
  }
  tree.CreateLink("link", "w16");
  ASSERT_EQ(tree.ListedWord("link"), platform::kReparsePoint | platform::kDirectory);

  const test_support::RunOutcome run = RunAndRecord(Pattern(tree.Folder() + "*.*"));
  for (const Folder& f : folders) {
    const std::string inner = Line(tree.Path(f.name + "/in"), "", "in");
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), inner), f.entered ? 1 : 0) << f.name;
  }
  EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), Line(tree.Path("link"), "", "link")), 1);
  EXPECT_EQ(run.result.foldersListed, 4u);
}

// The mask decides at every level which entries are listed and so which folders are entered.
TEST(RunBatch, MaskSelectsEntriesAtEveryLevel) {
  TempTree tree;
  tree.CreateFile("a.txt");
  tree.CreateFile("B.TXT");
  tree.CreateFile("noext");
  tree.CreateDir("old");
  tree.CreateFile("old/x.txt");
  tree.CreateFile("old/old");
  tree.CreateDir("notes.txt");
  tree.CreateFile("notes.txt/in.txt");
  tree.CreateFile("notes.txt/skip.dat");
  const std::string r = tree.Folder();
  auto same = [&](const std::string& relative, const std::string& name) {
    return Line(r + relative, "", name);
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
      {r + "missing/*.*", false, {}},
  };
  for (const Row& row : rows) {
    const test_support::RunOutcome run = RunAndRecord(Pattern(row.pattern));
    EXPECT_EQ(run.matched, row.matched) << row.pattern;
    EXPECT_EQ(run.lines, row.lines) << row.pattern;
  }
}

// A pattern without "/" names entries of the current folder; its lines stay relative, and so
// do the folders it queues. A relative folder works the same way.
TEST(RunBatch, RelativePatternKeepsRelativeLines) {
  TempTree tree;
  tree.CreateFile("a.txt");
  tree.CreateDir("sub.txt");
  tree.CreateFile("sub.txt/in.txt");
  tree.CreateDir("data");
  tree.CreateFile("data/d.txt");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(tree.Folder());

  const test_support::RunOutcome bare = RunAndRecord(Pattern("*.txt"));
  const test_support::RunOutcome nested = RunAndRecord(Pattern("data/*.txt"));
  std::filesystem::current_path(before);

  EXPECT_TRUE(bare.matched);
  EXPECT_EQ(bare.lines,
            (std::vector<std::string>{Line("a.txt", "", "a.txt"), Line("sub.txt", "", "sub.txt"),
                                      Line("sub.txt/in.txt", "", "in.txt")}));
  EXPECT_EQ(nested.lines, (std::vector<std::string>{Line("data/d.txt", "", "d.txt")}));
}

// The subfolder is queued under its listed name before the name step renames it; when its
// turn comes that folder is gone, so its content is left as it was.
TEST(RunBatch, RenamedSubfolderIsNotWalked) {
  TempTree tree;
  tree.CreateDir("sub");
  tree.CreateFile("sub/in.txt", "content");
  RunOptions options = Pattern(tree.Folder() + "*.*");
  options.modifyName = true;
  options.addPrefix = true;
  options.prefix = "x_";

  const test_support::RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{Line(tree.Path("."), "", "."),
                                                 Line(tree.Path(".."), "", ".."),
                                                 Line(tree.Path("sub"), "", "x_sub")}));
  EXPECT_FALSE(tree.Exists("sub"));
  EXPECT_EQ(tree.Contents("x_sub/in.txt"), "content");
  EXPECT_EQ(run.result.renamed, 1u);
  EXPECT_EQ(run.result.failures(), 0u);
}

// A new name that another entry bears already: nothing is replaced, the line shows the
// computed name and says the rename failed, and the attribute step acts on the entry under
// the name it still bears, never on the other one.
TEST(RunBatch, CollisionReplacesNothingAndIsReported) {
  TempTree tree;
  tree.CreateFile("a", "mine");
  tree.CreateFile("pre_a", "theirs");
  RunOptions options = Pattern(tree.Path("a"));
  options.modifyName = true;
  options.addPrefix = true;
  options.prefix = "pre_";
  options.acceptAny = true;
  options.setHidden = true;

  const test_support::RunOutcome run = RunAndRecord(options);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0], Line(tree.Path("a"), "", "pre_a") + " (rename failed: name exists)");
  EXPECT_EQ(tree.Contents("a"), "mine");
  EXPECT_EQ(tree.Contents("pre_a"), "theirs");
  EXPECT_EQ(tree.ListedWord("a"), platform::kHidden);
  EXPECT_EQ(tree.ListedWord("pre_a"), platform::kArchive);
  EXPECT_EQ(run.result.renameFailures, 1u);
  EXPECT_EQ(run.result.renamed, 0u);
  EXPECT_EQ(run.result.attributesChanged, 1u);
}

// A name the steps empty entirely would name the folder itself: the entry keeps its name and
// the line says why.
TEST(RunBatch, EmptyNewNameIsAFailedRename) {
  TempTree tree;
  tree.CreateFile("a.txt", "kept");
  RunOptions options = Pattern(tree.Path("a.txt"));
  options.modifyName = true;
  options.removeFromName = true;
  options.removeText = "a.txt";
  options.acceptAny = true;
  options.setSystem = true;

  const test_support::RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{Line(tree.Path("a.txt"), "", "") +
                                                 " (rename failed: empty name)"}));
  EXPECT_EQ(tree.Contents("a.txt"), "kept");
  EXPECT_EQ(tree.ListedWord("a.txt"), platform::kSystem);
  EXPECT_FALSE(tree.HasDosAttrib(""));
}

// One entry, one line: a line end or escape sequence in a name is shown escaped, while the
// rename works on the name's real bytes.
TEST(RunBatch, NameWithNewlineGivesOneEscapedLine) {
  TempTree tree;
  tree.CreateFile("two\nlines.txt", "x");
  RunOptions options = Pattern(tree.Folder() + "*.txt");
  options.modifyName = true;
  options.addPrefix = true;
  options.prefix = "n_\x1b";

  const test_support::RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           Line(tree.Path("two\\x0Alines.txt"), "", "n_\\x1Btwo\\x0Alines.txt")}));
  EXPECT_EQ(tree.Contents("n_\x1btwo\nlines.txt"), "x");
}

// An option text holding "/" would move the entry out of its folder: the rename is refused.
TEST(RunBatch, SeparatorInNewNameNeverMovesTheEntry) {
  TempTree tree;
  tree.CreateDir("sub");
  tree.CreateFile("sub/f.txt", "x");
  RunOptions options = Pattern(tree.Path("sub/f.txt"));
  options.modifyName = true;
  options.addPrefix = true;
  options.prefix = "../";

  const test_support::RunOutcome run = RunAndRecord(options);
  ASSERT_EQ(run.lines.size(), 1u);
  const std::string start = Line(tree.Path("sub/f.txt"), "", "../f.txt") + " (rename failed: ";
  EXPECT_EQ(run.lines[0].substr(0, start.size()), start) << run.lines[0];
  EXPECT_EQ(tree.Contents("sub/f.txt"), "x");
  EXPECT_FALSE(tree.Exists("f.txt"));
}

// Names are renamed by character: a multi-byte name is upper-cased whole, on disk too.
TEST(RunBatch, RenamesUtf8NamesByCharacter) {
  TempTree tree;
  tree.CreateFile("été.txt", "x");
  RunOptions options = Pattern(tree.Folder() + "*.txt");
  options.modifyName = true;
  options.caseMode = 1;
  options.cutLast = true;
  options.cutLastCount = "1";

  const test_support::RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{Line(tree.Path("été.txt"), "", "ÉTÉ.TX")}));
  EXPECT_EQ(tree.Contents("ÉTÉ.TX"), "x");
}

// Modify name asks for a rename of every entry, also when the name comes out unchanged;
// such an entry simply stays.
TEST(RunBatch, UnchangedNamesStayWithoutFailure) {
  TempTree tree;
  tree.CreateFile("same.txt", "x");
  RunOptions options = Pattern(tree.Folder() + "*.txt");
  options.modifyName = true;

  const test_support::RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{Line(tree.Path("same.txt"), "", "same.txt")}));
  EXPECT_EQ(run.result.renamed + run.result.failures(), 0u);
  EXPECT_EQ(tree.Contents("same.txt"), "x");
}

// Progress also comes every 4096 entries inside one long listing.
TEST(RunBatch, ReportsProgressWithinLongListings) {
  TempTree tree;
  for (int i = 0; i < 4100; ++i) tree.CreateFile("f" + std::to_string(i));
  RecordingSink sink;
  RunResult result;
  ASSERT_TRUE(RunBatch(Pattern(tree.Folder() + "*"), sink, &result));
  EXPECT_EQ(result.entriesListed, 4102u);
  ASSERT_EQ(sink.progress.size(), 2u);
  EXPECT_EQ(sink.progress[0].entriesListed, 4096u);
  EXPECT_EQ(sink.progress[0].foldersListed, 0u);
  EXPECT_EQ(sink.progress[1].foldersListed, 1u);
}

// Forwards to the real services and counts the listings, so a test can see that the walk
// asks for nothing beyond what it needs.
class CountingFileServices : public platform::FileServices {
 public:
  int listings = 0;
  int probes = 0;

  std::vector<platform::ListedEntry> ListFolder(const std::string& folder,
                                                const std::string& mask) override {
    ++listings;
    return real_.ListFolder(folder, mask);
  }
  bool CanListFolder(const std::string& folder) override {
    ++probes;
    return real_.CanListFolder(folder);
  }
  bool Exists(const std::string& folder, const std::string& name) override {
    return real_.Exists(folder, name);
  }
  platform::Status RenameNoReplace(const std::string& folder, const std::string& name,
                                   const std::string& newName) override {
    return real_.RenameNoReplace(folder, name, newName);
  }
  platform::Status SetAttributes(const std::string& folder, const std::string& name,
                                 std::uint32_t word) override {
    return real_.SetAttributes(folder, name, word);
  }

 private:
  platform::FileServices& real_ = platform::SystemFileServices();
};

// The match test's listing serves as the first folder's listing; each queued folder is
// listed once, and only folders with a subfolder word are probed.
TEST(RunBatch, ListsEveryFolderOnceAndProbesOnlyCandidates) {
  TempTree tree;
  tree.CreateDir("s1/s2");
  tree.CreateDir("s3");
  tree.CreateFile("f1");
  tree.CreateFile("s1/f2");
  CountingFileServices files;
  RecordingSink sink;
  ASSERT_TRUE(RunBatch(Pattern(tree.Folder() + "*.*"), sink, files));
  EXPECT_EQ(files.listings, 4);
  EXPECT_EQ(files.probes, 3);
}

}  // namespace
}  // namespace quindova::run
