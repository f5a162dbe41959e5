// The journal: written ahead of every change, read back exactly, kept within bounds.

#include "run/Journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/StateFiles.h"
#include "run/RunBatch.h"
#include "run/tests/RunFixture.h"
#include "testsupport/TreePlatform.h"

namespace quindova::run {
namespace {

using platform::Status;
using testsupport::Prefixing;
using testsupport::ReadFile;
using testsupport::RecordingSink;
using testsupport::RunTree;
using testsupport::TempTree;

std::unique_ptr<JournalWriter> MustCreate(const std::string& path, const JournalHeader& header) {
  Status status;
  std::unique_ptr<JournalWriter> writer = JournalWriter::Create(path, header, status);
  EXPECT_TRUE(writer) << status.reason;
  return writer;
}

Journal MustRead(const std::string& path) {
  Journal journal;
  const Status read = ReadJournal(path, journal);
  EXPECT_TRUE(read.ok()) << read.reason;
  return journal;
}

JournalRecord Renaming(std::string_view listedName, std::string_view newName) {
  JournalRecord record;
  record.listedName = listedName;
  record.newName = newName;
  return record;
}

platform::StoredFlags Flags(std::initializer_list<std::optional<std::string>> parts) {
  platform::StoredFlags flags;
  for (const auto& part : parts) flags.parts.push_back({part.has_value(), part.value_or("")});
  return flags;
}

// Every byte a name can hold (all but NUL and "/"), a backslash and escapes written out,
// tabs and line ends among them, survives the journal, and so do identities, stored flags
// of any bytes, the failure notes and where a stopped run stopped. Relative folders become
// absolute against the header's working folder.
TEST(Journal, ReadsBackExactlyWhatWasWritten) {
  TempTree scratch;
  std::string everyByte;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != '/') everyByte += static_cast<char>(byte);
  }
  std::string binary = everyByte + std::string(3, '\0') + "|!=~";
  const JournalHeader header{"9.9", "2026-01-02T03:04:05Z", false, "/d\t\\x41/*.*", "/work\ting/"};
  const std::string path = scratch / "j.journal";
  std::unique_ptr<JournalWriter> writer = MustCreate(path, header);
  ASSERT_TRUE(writer);
  const platform::StoredFlags before = Flags({binary, "644"});
  const platform::StoredFlags after = Flags({std::nullopt, "644"});
  const platform::StoredFlags empty = Flags({"", "444"});
  const std::string separator(1, platform::PathSeparator());
  const std::string absolute = scratch.path() + "a\nb" + separator;
  const std::string relative = "rel" + separator;
  EXPECT_EQ(writer->Add(absolute, {everyByte, "\\x0A", {7, 0xFFFFFFFFFFFFFFFF}}), 0u);
  EXPECT_EQ(writer->Add(absolute, {"plain", "", {8, 12}, &before, &after}), 1u);
  EXPECT_EQ(writer->Add(relative, {"x", "y", {}, &empty, &before}), 2u);
  EXPECT_EQ(writer->Add(relative, {"z", "w", {9, 1}}), 3u);
  ASSERT_TRUE(writer->Commit().ok());
  writer->NoteFailure(2, false);
  writer->NoteFailure(0, true);
  for (std::uint64_t made = 0; made < 3; ++made) writer->NoteMade(made);
  writer->MarkComplete();
  ASSERT_TRUE(writer->Finish().ok());

  const Journal journal = MustRead(path);
  EXPECT_EQ(journal.header.programVersion, "9.9");
  EXPECT_EQ(journal.header.started, "2026-01-02T03:04:05Z");
  EXPECT_FALSE(journal.header.undo);
  EXPECT_EQ(journal.header.pattern, header.pattern);
  EXPECT_EQ(journal.header.workingFolder, header.workingFolder);
  EXPECT_TRUE(journal.complete);
  EXPECT_EQ(journal.damagedLines, 0u);
  ASSERT_EQ(journal.changes.size(), 4u);
  const JournalChange& first = journal.changes[0];
  EXPECT_EQ(first.folder, absolute);
  EXPECT_EQ(first.listedName, everyByte);
  EXPECT_EQ(first.newName, "\\x0A");
  EXPECT_EQ(first.identity, (platform::FileIdentity{7, 0xFFFFFFFFFFFFFFFF}));
  EXPECT_FALSE(first.changesFlags());
  EXPECT_TRUE(first.renameFailed);
  EXPECT_FALSE(first.attributesFailed);
  const JournalChange& second = journal.changes[1];
  EXPECT_FALSE(second.renames());
  EXPECT_EQ(second.identity, (platform::FileIdentity{8, 12}));
  EXPECT_EQ(second.before, before);
  EXPECT_EQ(second.after, after);
  const JournalChange& third = journal.changes[2];
  EXPECT_EQ(third.folder, "/work\ting/" + relative);
  EXPECT_FALSE(third.identity.known());
  EXPECT_EQ(third.before, empty);
  EXPECT_EQ(third.after, before);
  EXPECT_TRUE(third.attributesFailed);
  EXPECT_FALSE(third.neverMade);
  EXPECT_TRUE(journal.changes[3].neverMade);
  EXPECT_EQ(journal.changes[3].identity, (platform::FileIdentity{9, 1}));
  EXPECT_EQ(CountChanges(journal).renames, 1u);  // the second's rename failed, the fourth's
  EXPECT_EQ(CountChanges(journal).attributeChanges, 1u);  // was never made
  // One line per record, a folder line per change of folder: no byte of a name can break a
  // line.
  const std::string text = ReadFile(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
}

// Journals written before folders got lines of their own, with the folder in every change,
// still read (and so can still be undone).
TEST(Journal, ReadsTheFormerFormat) {
  const std::string text =
      "QUINDOVA-JOURNAL\t1\t1.93\t2026-12-01T00:00:00Z\trun\t/d/*\n"
      "C\t/d/\ta\tp_a\t32\t\n"
      "C\t/d/e/\tb\t\t2\t0\n"
      "F\t1\tattributes\nE\n";
  Journal journal;
  ASSERT_TRUE(ParseJournal(text, journal).ok());
  ASSERT_EQ(journal.changes.size(), 2u);
  EXPECT_EQ(journal.changes[0].folder, "/d/");
  EXPECT_EQ(journal.changes[0].newName, "p_a");
  EXPECT_EQ(journal.changes[1].folder, "/d/e/");
  EXPECT_EQ(journal.changes[1].desiredWord, 0u);
  EXPECT_TRUE(journal.changes[1].attributesFailed);
  EXPECT_TRUE(journal.complete);
}

// The checksums are the CRC-32C of each line as its format describes them, whatever the
// line's length: these were computed apart from the program, one bit at a time.
TEST(Journal, ChecksumsAreTheFormatsCrc32c) {
  const std::string text =
      "QUINDOVA-JOURNAL\t3\t1.93\t2026-12-18T05:00:00Z\trun\t/d/*\t/d/\t6897d872\n"
      "D\t/d/photos from the summer/\tfe00\tf28ef7de\n"
      "C\tIMG_0001.JPG\tIMG_0001_x.JPG\t5a605a\t\t\t17c6b19e\n"
      "C\tnotes \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt\tx_notes.txt\t5a605b\t\t\t6fcc3b7c\n"
      "E\t26f75af1\n";
  Journal journal;
  ASSERT_TRUE(ParseJournal(text, journal).ok());
  EXPECT_EQ(journal.damagedLines, 0u);
  ASSERT_EQ(journal.changes.size(), 2u);
  EXPECT_EQ(journal.changes[1].newName, "x_notes.txt");
  EXPECT_TRUE(journal.complete);

  std::string flipped = text;
  flipped[flipped.find("IMG_0001_x")] = 'i';
  ASSERT_TRUE(ParseJournal(flipped, journal).ok());
  EXPECT_EQ(journal.damagedLines, 1u);
  EXPECT_TRUE(journal.changes[0].damaged);
}

// A folder record that is not absolute (the writer never writes one; a hand or another
// program may) is taken against the working folder the header names, never against the
// reader's.
TEST(Journal, ARelativeFolderIsTakenAgainstTheRunsWorkingFolder) {
  const std::string text =
      "QUINDOVA-JOURNAL\t3\t1.93\t2026-12-18T05:00:00Z\trun\t/d/*\t/d/\t6897d872\n"
      "D\tsub/\t\tba39aff7\n"
      "C\ta\tb\t\t\t\t5a04295d\n";
  Journal journal;
  ASSERT_TRUE(ParseJournal(text, journal).ok());
  ASSERT_EQ(journal.changes.size(), 1u);
  EXPECT_EQ(journal.changes[0].folder, "/d/sub/");
  EXPECT_FALSE(journal.changes[0].damaged);
}

// A crash can cut the last line anywhere: every cut before its line end leaves exactly the
// whole records before it.
TEST(Journal, ACutLastLineIsLeftOut) {
  TempTree scratch;
  const std::string path = scratch / "j.journal";
  std::unique_ptr<JournalWriter> writer = MustCreate(path, NewJournalHeader("/d/*", false));
  ASSERT_TRUE(writer);
  writer->NoteMade(writer->Add("/d/", Renaming("a", "x_a")));
  writer->NoteMade(writer->Add("/d/", Renaming("b\tc", "x_b\tc")));
  ASSERT_TRUE(writer->Finish().ok());
  const std::string text = ReadFile(path);
  const std::size_t lastStart = text.rfind('\n', text.size() - 2) + 1;

  for (std::size_t cut = lastStart; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    Journal journal;
    ASSERT_TRUE(ParseJournal(std::string_view(text).substr(0, cut), journal).ok());
    ASSERT_EQ(journal.changes.size(), cut == text.size() ? 2u : 1u);
    EXPECT_EQ(journal.changes[0].newName, "x_a");
  }
}

TEST(Journal, RefusesWhatItDidNotWrite) {
  const std::string header = "QUINDOVA-JOURNAL\t1\t1.0\tT\trun\t/d/*\n";
  const std::string header2 = "QUINDOVA-JOURNAL\t2\t1.0\tT\trun\t/d/*\n";
  const std::vector<std::string> texts = {
      "",
      "QUINDOVA-JOURNAL\t1\t1.0\tT\trun\t/d/*",  // header cut short
      "QUINDOVA-JOURNAL\t5\t1.0\tT\trun\t/d/*\n",
      "QUINDOVA-JOURNAL\t3\t1.0\tT\trun\t/d/*\t/\n",  // no checksum
      "QUINDOVA-JOURNAL\t0\t1.0\tT\trun\t/d/*\n",
      "NOT-A-JOURNAL\t1\t1.0\tT\trun\t/d/*\n",
      header + "C\t/d/\ta\tb\t32\n",         // a field missing
      header + "C\t/d/\ta\tb\t32\tx\n",      // a word that is no number
      header + "C\t/d/\ta\\x4\tb\t32\t2\n",  // a broken escape
      header + "C\t/d/\t\tb\t32\t2\n",       // no listed name
      header + "F\t0\trename\n",             // a failure of no change
      header + "Z\n" + "C\t/d/\ta\tb\t32\t2\n",
      header + "D\t/d/\n",                             // no folder lines in the former format
      header2 + "C\ta\tb\t32\t2\n",                    // a change before any folder
      header2 + "D\t/d/\n" + "C\t/d/\ta\tb\t32\t2\n",  // a change with a folder field
      header2 + "D\t/d/\tx\n",                         // a folder line with a field too many
      header2 + "D\t/d\\x4/\n",                        // a broken escape in a folder
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Journal journal;
    EXPECT_FALSE(ParseJournal(text, journal).ok());
  }
}

// A sink that, as each line comes, reads the journal from the file: the entry's change must
// be there already.
struct CheckingJournalSink : RecordingSink {
  std::string journalPath;
  std::set<std::size_t> checkAt;  // line numbers from 1; every line when empty
  std::vector<std::size_t> changesOnDisk;

  void AppendLine(std::string_view line) override {
    RecordingSink::AppendLine(line);
    if (!checkAt.empty() && !checkAt.contains(lines.size())) return;
    Journal journal;
    changesOnDisk.push_back(
        ParseJournal(ReadFile(journalPath), journal).ok() ? journal.changes.size() : 0);
  }
};

TEST(Journal, EveryChangeIsOnDiskBeforeItIsMade) {
  RunTree tree;
  TempTree scratch;
  for (const char* name : {"a.txt", "b.txt", "keep.txt"}) tree.createFile(name);
  tree.createDir("sub");
  tree.createFile("sub/c.txt");
  RunOptions options = Prefixing(tree.path() + "*.txt", "x_");
  options.removeFromName = true;
  options.removeText = "keep";  // "keep.txt" becomes ".txt": renamed as well
  options.acceptAny = true;     // every entry's flags become hidden
  options.setHidden = true;

  CheckingJournalSink sink;
  sink.journalPath = scratch / "run.journal";
  std::unique_ptr<JournalWriter> journal =
      MustCreate(sink.journalPath, NewJournalHeader(options.pattern, false));
  ASSERT_TRUE(journal);
  RunResult result;
  ASSERT_TRUE(RunBatch(options, sink, &result, journal.get()));
  ASSERT_TRUE(journal->Finish().ok());

  // One folder, one batch: all three changes were durable before the first line.
  EXPECT_EQ(sink.changesOnDisk, (std::vector<std::size_t>{3, 3, 3}));
  const Journal written = MustRead(sink.journalPath);
  ASSERT_EQ(written.changes.size(), 3u);
  EXPECT_EQ(written.changes[0].folder, tree.path());
  EXPECT_EQ(written.changes[0].listedName, "a.txt");
  EXPECT_EQ(written.changes[0].newName, "x_a.txt");
  ASSERT_TRUE(written.changes[0].after);
  EXPECT_NE(written.changes[0].after, written.changes[0].before);
  EXPECT_EQ(written.changes[2].newName, "x_.txt");
  EXPECT_EQ(written.header.pattern, options.pattern);
}

// The changes of a folder bigger than one batch are journaled a batch at a time, each
// before its first change.
TEST(Journal, AHugeFolderIsJournaledBatchByBatch) {
  RunTree tree;
  TempTree scratch;
  constexpr int kFiles = 5000;
  for (int i = 0; i < kFiles; ++i) tree.createFile("f" + std::to_string(100000 + i));

  CheckingJournalSink sink;
  sink.journalPath = scratch / "run.journal";
  sink.checkAt = {1, 4096, 4097, kFiles};
  const RunOptions options = Prefixing(tree.path() + "f*", "x_");
  std::unique_ptr<JournalWriter> journal =
      MustCreate(sink.journalPath, NewJournalHeader(options.pattern, false));
  ASSERT_TRUE(RunBatch(options, sink, nullptr, journal.get()));
  EXPECT_EQ(sink.lines.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(sink.changesOnDisk, (std::vector<std::size_t>{4096, 4096, kFiles, kFiles}));
}

// Small folders waiting in the queue are planned and journaled together, before the first
// of them is changed; the lines still come folder by folder, in walk order.
TEST(Journal, SmallFoldersAreJournaledTogether) {
  RunTree tree;
  TempTree scratch;
  for (const char* folder : {"s1", "s2", "s3"}) {
    tree.createDir(folder);
    for (const char* name : {"a", "b"}) tree.createFile(std::string(folder) + "/" + name);
  }
  RunOptions options;
  options.pattern = tree.path() + "s*";
  options.acceptAny = true;  // every entry, the folders too, gets hidden: still walked
  options.setHidden = true;
  CheckingJournalSink sink;
  sink.journalPath = scratch / "run.journal";
  std::unique_ptr<JournalWriter> journal =
      MustCreate(sink.journalPath, NewJournalHeader(options.pattern, false));
  RunResult result;
  ASSERT_TRUE(RunBatch(options, sink, &result, journal.get()));
  EXPECT_EQ(result.foldersListed, 4u);
  EXPECT_EQ(result.attributesChanged, 3u);  // "a" and "b" do not match "s*"
  EXPECT_EQ(sink.changesOnDisk, (std::vector<std::size_t>{3, 3, 3}));

  // Now with the files matching too: the three subfolders' six files in one write.
  options.pattern = tree.path() + "*";
  options.setSystem = true;  // flags that are in place already are no change
  CheckingJournalSink second;
  second.journalPath = scratch / "second.journal";
  journal = MustCreate(second.journalPath, NewJournalHeader(options.pattern, false));
  ASSERT_TRUE(RunBatch(options, second, &result, journal.get()));
  // The first folder's ".", "..", s1, s2, s3; then each subfolder's ".", "..", a, b.
  ASSERT_EQ(second.changesOnDisk.size(), 17u);
  EXPECT_EQ(second.changesOnDisk[4], 3u);
  EXPECT_EQ(second.changesOnDisk[5], 9u);
  EXPECT_EQ(second.changesOnDisk[16], 9u);
  EXPECT_EQ(second.lines[7], (tree / "s1/a") + "  renamed to a");
  EXPECT_EQ(second.lines[11], (tree / "s2/a") + "  renamed to a");
}

TEST(Journal, RunsStartedInTheSameSecondGetAJournalEach) {
  TempTree folder;
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    Status status;
    std::unique_ptr<JournalWriter> writer =
        JournalWriter::CreateInFolder(folder.path(), NewJournalHeader("p", false), status);
    ASSERT_TRUE(writer) << status.reason;
    paths.push_back(writer->path());
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
  EXPECT_EQ(folder.names().size(), 3u);
}

TEST(Journal, PruningKeepsTheNewestWithinCountAndSize) {
  TempTree folder;
  for (int i = 10; i < 20; ++i) {
    folder.createFile("202601" + std::to_string(i) + "T000000Z-001.journal", std::string(100, 'x'));
  }
  folder.createFile("notes.txt", std::string(5000, 'x'));  // not a journal: stays

  PruneJournals(folder.path(), 6, 100000);
  EXPECT_EQ(folder.names().size(), 7u);
  EXPECT_TRUE(folder.exists("20260114T000000Z-001.journal"));
  EXPECT_FALSE(folder.exists("20260113T000000Z-001.journal"));

  PruneJournals(folder.path(), 100, 250);  // room for two of them
  EXPECT_EQ(folder.names(), (std::set<std::string>{"20260119T000000Z-001.journal",
                                                   "20260118T000000Z-001.journal", "notes.txt"}));

  PruneJournals(folder.path(), 100, 10);  // the newest stays whatever its size
  EXPECT_EQ(folder.names(), (std::set<std::string>{"20260119T000000Z-001.journal", "notes.txt"}));
}

// Older journals go only to make room for one that is kept: a run that changed nothing takes
// no undo history away.
TEST(Journal, ARunThatChangesNothingTakesNoHistoryAway) {
  TempTree state;
  const testsupport::StateHomeOverride home(state.path());
  const std::string runs = DefaultJournalFolder();
  ASSERT_TRUE(platform::MakeFolders(runs).ok());
  for (std::size_t i = 0; i < kJournalsKept; ++i) {
    std::ofstream(
        testsupport::FsPath(runs + "20260101T" + std::to_string(100000 + i) + "Z-001.journal"))
        << "old";
  }
  const std::string oldest = runs + "20260101T100000Z-001.journal";
  const auto journals = [&] {
    return std::distance(std::filesystem::directory_iterator(testsupport::FsPath(runs)),
                         std::filesystem::directory_iterator());
  };
  for (const bool changes : {false, true}) {
    SCOPED_TRACE(changes);
    Status started;
    std::unique_ptr<JournalWriter> writer =
        StartJournal(JournalPlace{}, NewJournalHeader("/a/*", false), started);
    ASSERT_TRUE(writer) << started.reason;
    if (changes) writer->NoteMade(writer->Add("/a/", Renaming("n", "m")));
    ASSERT_TRUE(EndJournal(JournalPlace{}, std::move(writer)).ok());
    EXPECT_EQ(journals(), static_cast<std::ptrdiff_t>(kJournalsKept));
    EXPECT_EQ(std::filesystem::exists(testsupport::FsPath(oldest)), !changes);
  }
}

// The runs folder read as an editor's undo history: plain undo takes back the newest changes
// not settled yet, retries what a failed undo left, takes a redo back before anything older,
// and is held neither by an undo that settled everything without a change of its own nor by
// one killed before it could say what it settled.
TEST(Journal, TheRunToUndoIsTheNewestWithChangesNotSettled) {
  TempTree folder;
  struct Step {
    const char* name;
    const char* undoes;  // null for a run
    int made;            // its own changes made, then those that failed
    int failed;
    ChangeRange settles;   // an undo's: of the journal it takes back
    bool finished;         // false: killed, with nothing written at its end
    const char* expected;  // null: no run to undo
    std::uint64_t inPlace;
  };
  const std::vector<Step> steps = {
      {"20260101T000000Z-001", nullptr, 2, 0, {}, true, "20260101T000000Z-001", 2},
      {"20260101T000000Z-002", nullptr, 3, 1, {}, true, "20260101T000000Z-002", 3},
      // Killed: its changes may or may not have been made, and it settled nothing.
      {"20260101T000000Z-003", "20260101T000000Z-002", 3, 0, {}, false, "20260101T000000Z-002", 3},
      // An undo that left a failure leaves the rest of its run.
      {"20260102T000000Z-001",
       "20260101T000000Z-002",
       1,
       1,
       {1, 3},
       true,
       "20260101T000000Z-002",
       1},
      {"20260102T000000Z-002",
       "20260101T000000Z-002",
       1,
       0,
       {0, 1},
       true,
       "20260101T000000Z-001",
       2},
      // A redo is taken back first; once it is, the older run is next.
      {"20260103T000000Z-001",
       "20260102T000000Z-002",
       1,
       0,
       {0, 1},
       true,
       "20260103T000000Z-001",
       1},
      // Everything found as before already: no change of its own, and still it settles.
      {"20260103T000000Z-002",
       "20260103T000000Z-001",
       0,
       0,
       {0, 1},
       true,
       "20260101T000000Z-001",
       2},
      {"20260104T000000Z-001", "20260101T000000Z-001", 2, 0, {0, 2}, true, nullptr, 0},
      // A run whose every change failed has nothing in place.
      {"20260105T000000Z-001", nullptr, 0, 1, {}, true, nullptr, 0},
  };
  EXPECT_EQ(NewestRunToUndo(folder.path()), std::nullopt);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string pattern =
        step.undoes ? folder / (std::string(step.undoes) + ".journal") : std::string("/a/*");
    std::unique_ptr<JournalWriter> writer = MustCreate(
        folder / (std::string(step.name) + ".journal"), NewJournalHeader(pattern, step.undoes));
    ASSERT_TRUE(writer);
    for (int i = 0; i < step.made + step.failed; ++i) {
      const std::uint64_t number =
          writer->Add("/a/", Renaming("n" + std::to_string(i), "m" + std::to_string(i)));
      writer->NoteMade(number);
      if (i >= step.made) writer->NoteFailure(number, true);
    }
    ASSERT_TRUE(writer->Commit().ok());
    for (std::uint64_t i = step.settles.first; i < step.settles.end; ++i) writer->NoteSettled(i);
    if (step.finished) {
      writer->MarkComplete();
      ASSERT_TRUE(writer->Finish().ok());
    }
    JournalCounts counts;
    Status unreadable;
    const std::optional<std::string> found =
        NewestRunToUndo(folder.path(), &counts, nullptr, &unreadable);
    EXPECT_TRUE(unreadable.ok());
    if (!step.expected) {
      EXPECT_EQ(found, std::nullopt);
      continue;
    }
    EXPECT_EQ(found, folder / (std::string(step.expected) + ".journal"));
    EXPECT_EQ(counts.total(), step.inPlace);
  }
  // A newer journal that cannot be read is named, and nothing older is taken back past it.
  folder.createFile("20260101T120000Z-001.journal", "garbage");
  folder.createFile("20260106T000000Z-001.journal", "garbage");
  Status unreadable;
  EXPECT_EQ(NewestRunToUndo(folder.path(), nullptr, nullptr, &unreadable), std::nullopt);
  EXPECT_NE(unreadable.reason.find("20260106T000000Z-001.journal"), std::string::npos);
}

// The changes an undo settled are marked when the run is read again, so that the next undo
// goes over only what is left, whichever way it names the run.
TEST(Journal, ChangesSettledByUndosAreMarked) {
  TempTree folder;
  const std::string run = folder / "20260101T000000Z-001.journal";
  std::unique_ptr<JournalWriter> writer = MustCreate(run, NewJournalHeader("/a/*", false));
  for (int i = 0; i < 4; ++i) writer->NoteMade(writer->Add("/a/", Renaming("n", "m")));
  writer->MarkComplete();
  ASSERT_TRUE(writer->Finish().ok());
  writer = MustCreate(folder / "20260101T000000Z-002.journal", NewJournalHeader(run, true));
  writer->NoteSettled(3);
  writer->NoteSettled(1);
  ASSERT_TRUE(writer->Finish().ok());

  Journal journal;
  ASSERT_TRUE(NewestRunToUndo(folder.path(), nullptr, &journal));
  Journal again = MustRead(run);
  MarkSettledChanges(folder.path(), run, again);
  for (const Journal* read : {&journal, &again}) {
    ASSERT_EQ(read->changes.size(), 4u);
    EXPECT_FALSE(read->changes[0].settled);
    EXPECT_TRUE(read->changes[1].settled);
    EXPECT_FALSE(read->changes[2].settled);
    EXPECT_TRUE(read->changes[3].settled);
  }
}

// Which changes of a batch were made is said exactly, however the walk stopped: the changes
// of one durable write may belong to several folders treated on several workers.
TEST(Journal, ChangesNeverMadeAreNamedOneByOne) {
  TempTree scratch;
  const std::string path = scratch / "j.journal";
  std::unique_ptr<JournalWriter> writer = MustCreate(path, NewJournalHeader("/a/*", false));
  for (int i = 0; i < 8; ++i) writer->Add(i < 4 ? "/a/" : "/b/", Renaming("n", "m"));
  ASSERT_TRUE(writer->Commit().ok());
  for (const std::uint64_t made : {0, 1, 4, 5, 7}) writer->NoteMade(made);
  ASSERT_TRUE(writer->Finish().ok());
  const Journal journal = MustRead(path);
  std::vector<bool> neverMade;
  for (const JournalChange& change : journal.changes) neverMade.push_back(change.neverMade);
  EXPECT_EQ(neverMade, (std::vector<bool>{false, false, true, true, false, false, true, false}));
  EXPECT_EQ(CountChanges(journal).renames, 5u);
}

TEST(Journal, OnlyRunsThatCanChangeSomethingNeedOne) {
  RunOptions options;
  EXPECT_FALSE(CanChange(options));
  options.modifyAttributes = true;  // enables boxes only
  options.setHidden = true;
  EXPECT_FALSE(CanChange(options));
  options.acceptArchive = true;
  EXPECT_TRUE(CanChange(options));
  RunOptions renaming;
  renaming.modifyName = true;
  EXPECT_TRUE(CanChange(renaming));
}

}  // namespace
}  // namespace quindova::run
