// Taking runs back from their journals on real trees.

#include "run/Undo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "run/RunBatch.h"
#include "run/tests/JournaledRun.h"
#include "run/tests/RunFixture.h"

namespace quindova::run {
namespace {

using platform::Status;
using testsupport::FsPath;
using testsupport::Prefixing;
using testsupport::ReadFile;
using testsupport::RecordingSink;
using testsupport::RunJournaled;
using testsupport::RunTree;
using testsupport::TempTree;
using testsupport::Undo;
using testsupport::Utf8Of;

// Every entry below the tree's root with its listed word and contents: what an undo must
// give back exactly.
std::map<std::string, std::string> Snapshot(const RunTree& tree) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FsPath(tree.path()))) {
    const std::string path = Utf8Of(entry.path());
    const std::string relative = path.substr(tree.path().size());
    const std::optional<std::uint32_t> word = testsupport::ListedWord(path);
    snapshot[relative] = std::to_string(word.value_or(0xFFFFFFFF)) + " " +
                         (entry.is_regular_file() ? ReadFile(path) : "");
  }
  return snapshot;
}

void Rename(const RunTree& tree, const std::string& from, const std::string& to) {
  std::filesystem::rename(FsPath(tree / from), FsPath(tree / to));
}

// Names and flags on a tree with a walked folder, a renamed folder (not walked), a name
// collision and an entry the flags step does not accept: the undo gives back every name and
// word, and a second undo changes nothing. The run sets archive too, which Wine keeps on
// every file whatever it is asked.
TEST(Undo, GivesBackTheNamesAndFlagsOfATree) {
  RunTree tree;
  TempTree scratch;
  tree.createFile("old_a.txt", "a");
  tree.createFile("old_b.txt", "old b");
  tree.createFile("b.txt", "b");  // old_b.txt cannot take its name
  tree.createFile("old_plain.txt", "p");
  tree.SetWord("old_plain.txt", 0);  // not accepted: renamed only
  tree.createFile("old_ro.txt", "r");
  tree.SetWord("old_ro.txt", platform::kReadOnly | platform::kArchive);
  tree.createDir("deep");  // keeps its name, so it is walked
  tree.createFile("deep/old_c.txt", "c");
  tree.createDir("old_up");  // renamed, so not walked
  tree.createFile("old_up/old_d.txt", "d");
  RunOptions options;
  options.pattern = tree.path() + "*";
  options.modifyName = true;
  options.removeFromName = true;
  options.removeText = "old_";
  options.acceptArchive = true;
  options.acceptReadOnly = true;
  options.setReadOnly = true;
  options.setHidden = true;
  options.setArchive = true;
  const auto before = Snapshot(tree);

  const Journal journal = RunJournaled(options, scratch / "run.journal");
  EXPECT_NE(Snapshot(tree), before);
  EXPECT_TRUE(tree.exists("a.txt") && tree.exists("up/old_d.txt") && tree.exists("deep/c.txt"));
  EXPECT_TRUE(tree.exists("old_b.txt"));

  RecordingSink sink;
  const UndoResult undone = Undo(journal, sink);
  EXPECT_EQ(Snapshot(tree), before);
  EXPECT_EQ(undone.failures, 0u) << ::testing::PrintToString(sink.lines);
  EXPECT_FALSE(undone.stopped);
  // Last change first: the walked folder's entries before the first folder's.
  ASSERT_FALSE(sink.lines.empty());
  EXPECT_EQ(sink.lines.front(),
            (tree / "deep/c.txt") + " (hidden, read only file) restored to old_c.txt");

  RecordingSink again;
  const UndoResult second = Undo(journal, again);
  EXPECT_EQ(Snapshot(tree), before);
  EXPECT_EQ(second.failures, 0u);
  EXPECT_EQ(second.renamesRestored + second.attributesRestored, 0u);
}

// Someone else renamed one entry after the run and took the old name of another: both are
// left as they are and reported; the rest is taken back.
TEST(Undo, LeavesAloneWhatChangedSinceAndReportsIt) {
  RunTree tree;
  TempTree scratch;
  for (const char* name : {"a", "b", "c"}) tree.createFile(name, name);
  const Journal journal = RunJournaled(Prefixing(tree.path() + "*", "x_"), scratch / "j");
  Rename(tree, "x_a", "moved");
  tree.createFile("b", "new b");

  RecordingSink sink;
  const UndoResult undone = Undo(journal, sink);
  EXPECT_EQ(undone.failures, 2u);
  EXPECT_EQ(undone.renamesRestored, 1u);
  EXPECT_EQ(tree.names(), (std::set<std::string>{"moved", "b", "x_b", "c"}));
  EXPECT_EQ(tree.contents("b"), "new b");
  EXPECT_EQ(sink.lines,
            (std::vector<std::string>{
                tree.path() + "x_c  restored to c",
                tree.path() + "x_b  restored to b (rename failed: the old name is taken)",
                tree.path() + "x_a  restored to a (rename failed: no entry bears the new name)",
            }));
}

// Only the file the run renamed gets its name back: a new file under the new name is left
// alone, and so is a file under the new name when the run's file bears its old name again.
TEST(Undo, LeavesAnotherFileUnderTheNewNameAlone) {
  RunTree tree;
  TempTree scratch;
  tree.createFile("report.txt", "old");
  tree.createFile("memo.txt", "memo");
  const Journal journal =
      RunJournaled(Prefixing(tree.path() + "*.txt", "x_"), scratch / "run.journal");
  std::filesystem::rename(FsPath(tree / "x_report.txt"), FsPath(scratch / "moved.txt"));
  tree.createFile("x_report.txt", "new");
  Rename(tree, "x_memo.txt", "memo.txt");
  tree.createFile("x_memo.txt", "another");

  RecordingSink sink;
  const UndoResult undone = Undo(journal, sink);
  EXPECT_EQ(undone.failures, 1u);
  EXPECT_EQ(undone.renamesRestored, 0u);
  EXPECT_EQ(sink.lines,
            (std::vector<std::string>{
                tree.path() + "x_report.txt  restored to report.txt (rename failed: another file "
                              "bears the name)"}));
  EXPECT_EQ(ReadFile(tree / "x_report.txt"), "new");
  EXPECT_EQ(ReadFile(tree / "memo.txt"), "memo");
  EXPECT_FALSE(tree.exists("report.txt"));
}

// A journal cut anywhere in its last record takes back the whole records before it only.
TEST(Undo, ACutJournalUndoesItsWholeRecords) {
  RunTree tree;
  TempTree scratch;
  for (const char* name : {"a", "b", "c"}) tree.createFile(name);
  RunJournaled(Prefixing(tree.path() + "*", "x_"), scratch / "j");
  const std::string text = ReadFile(scratch / "j");
  const std::size_t lastStart = text.rfind('\n', text.size() - 2) + 1;

  for (std::size_t cut = lastStart; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    Journal journal;
    ASSERT_TRUE(ParseJournal(std::string_view(text).substr(0, cut), journal).ok());
    RecordingSink sink;
    EXPECT_EQ(Undo(journal, sink).failures, 0u);
    if (cut == text.size()) {
      EXPECT_EQ(tree.names(), (std::set<std::string>{"a", "b", "c"}));
    } else {
      EXPECT_EQ(tree.names(), (std::set<std::string>{"a", "b", "x_c"}));
      Rename(tree, "a", "x_a");
      Rename(tree, "b", "x_b");
    }
  }
}

// An undo journals its own changes ahead, so that undoing the undo brings the run back.
TEST(Undo, AnUndoCanBeUndone) {
  RunTree tree;
  TempTree scratch;
  for (const char* name : {"a", "b"}) tree.createFile(name);
  tree.createFile("c");
  tree.SetWord("c", platform::kSystem);
  const std::optional<std::uint32_t> listed = tree.ListedWord("c");
  RunOptions options = Prefixing(tree.path() + "*", "x_");
  options.acceptSystem = true;
  options.setArchive = true;
  const Journal run = RunJournaled(options, scratch / "run");
  const auto afterRun = Snapshot(tree);

  Status status;
  std::unique_ptr<JournalWriter> own =
      JournalWriter::Create(scratch / "undo", NewJournalHeader(scratch / "run", true), status);
  ASSERT_TRUE(own) << status.reason;
  RecordingSink sink;
  EXPECT_EQ(Undo(run, sink, own.get()).failures, 0u);
  ASSERT_TRUE(own->Finish().ok());
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(tree.ListedWord("c"), listed);

  Journal undo;
  ASSERT_TRUE(ReadJournal(scratch / "undo", undo).ok());
  EXPECT_TRUE(undo.header.undo);
  EXPECT_EQ(CountChanges(undo).renames, 3u);
  EXPECT_EQ(CountChanges(undo).attributeChanges, 1u);
  RecordingSink redo;
  EXPECT_EQ(Undo(undo, redo).failures, 0u);
  EXPECT_EQ(Snapshot(tree), afterRun);
}

// A folder bigger than a batch, among small ones: every flag goes back, batch by batch.
TEST(Undo, TakesBackABigFolderAndSmallOnesInBatches) {
  QUINDOVA_SKIP_UNDER_WINE(
      "files and folders get the same word here, which Wine cannot keep: it puts archive on "
      "every file and keeps it off folders");
  RunTree tree;
  TempTree scratch;
  tree.createDir("big");
  for (int i = 0; i < 5000; ++i) tree.createFile("big/f" + std::to_string(10000 + i));
  for (const char* folder : {"s1", "s2"}) {
    tree.createDir(folder);
    tree.createFile(std::string(folder) + "/a");
  }
  RunOptions options;
  options.pattern = tree.path() + "*";
  options.acceptAny = true;  // folders keep their names, so all are walked
  options.setSystem = true;
  const auto systemCount = [&](const std::string& folder) {
    int count = 0;
    for (const auto& entry : platform::SystemFileServices().ListFolder(tree / folder, "*")) {
      if (entry.name != "." && entry.name != ".." && (entry.attributes & platform::kSystem)) {
        ++count;
      }
    }
    return count;
  };
  const Journal journal = RunJournaled(options, scratch / "run");
  ASSERT_EQ(systemCount("big/"), 5000);
  ASSERT_EQ(systemCount("s2/"), 1);

  RecordingSink sink;
  const UndoResult undone = Undo(journal, sink);
  EXPECT_EQ(undone.failures, 0u);
  EXPECT_EQ(undone.attributesRestored, 5000u + 2 + 3);
  EXPECT_EQ(systemCount("big/"), 0);
  EXPECT_EQ(systemCount("s1/") + systemCount("s2/") + systemCount(""), 0);
}

// The sink's stop request ends an undo between two changes.
TEST(Undo, StopsBetweenChangesWhenTheSinkAsks) {
  RunTree tree;
  TempTree scratch;
  for (const char* name : {"a", "b", "c"}) tree.createFile(name);
  const Journal journal = RunJournaled(Prefixing(tree.path() + "*", "x_"), scratch / "j");
  struct StoppingSink : RecordingSink {
    bool StopRequested() override { return lines.size() == 1; }
  } sink;
  const UndoResult undone = Undo(journal, sink);
  EXPECT_TRUE(undone.stopped);
  EXPECT_EQ(undone.changesSeen, 1u);
  EXPECT_EQ(tree.names(), (std::set<std::string>{"x_a", "x_b", "c"}));
}

// A run stopped part-way journaled a whole batch ahead: the changes it never made count for
// nothing, and taking it back touches only what it made.
TEST(Undo, CountsOnlyTheChangesAStoppedRunMade) {
  for (const unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    RunTree tree;
    TempTree scratch;
    for (int i = 0; i < 6; ++i) tree.createFile("f" + std::to_string(i));
    const std::string pattern = tree.path() + "f*";
    struct StoppingSink : RecordingSink {
      bool StopRequested() override { return lines.size() == 2; }
    } sink;
    platform::Status status;
    std::unique_ptr<JournalWriter> writer =
        JournalWriter::Create(scratch / "run.journal", NewJournalHeader(pattern, false), status);
    ASSERT_TRUE(writer) << status.reason;
    const std::unique_ptr<platform::FileServices> files = platform::NewSystemFileServices();
    RunResult result;
    RunBatch(Prefixing(pattern, "x_"), sink, *files, &result, writer.get(),
             WalkJobs{workers, [] { return platform::NewSystemFileServices(); }});
    ASSERT_TRUE(writer->Finish().ok());
    ASSERT_TRUE(result.stopped);
    // On several threads, changes already in hand when the stop came are still made.
    const std::uint64_t made = result.renamed;
    EXPECT_TRUE(workers > 1 ? made >= 2 : made == 2) << made;

    Journal journal;
    ASSERT_TRUE(ReadJournal(scratch / "run.journal", journal).ok());
    EXPECT_EQ(journal.changes.size(), 6u);
    EXPECT_EQ(CountChanges(journal).renames, made);
    RecordingSink undoSink;
    const UndoResult undone = Undo(journal, undoSink);
    EXPECT_EQ(undone.renamesRestored, made);
    EXPECT_EQ(undone.failures, 0u);
    EXPECT_EQ(undoSink.lines.size(), made);
  }
}

}  // namespace
}  // namespace quindova::run
