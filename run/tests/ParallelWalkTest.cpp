// The walk that treats several folders at once gives exactly what the walk on one thread
// gives: the same lines in the same order, counts, progress, journal records and final tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/FileServices.h"
#include "platform/Paths.h"
#include "run/Journal.h"
#include "run/RunBatch.h"
#include "run/tests/RunFixture.h"

namespace quindova::run {
namespace {

using platform::kArchive;
using platform::kHidden;
using platform::kReadOnly;
using platform::kSystem;
using testsupport::FsPath;
using testsupport::RecordingSink;
using testsupport::RunTree;
using testsupport::TempTree;
using testsupport::Utf8Of;

// ---- Generated trees ----

void Files(const RunTree& tree, const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) tree.createFile(folder + "/f" + std::to_string(i) + ".txt");
}

void Nested(const RunTree& tree, const std::string& folder, int depth) {
  Files(tree, folder, 6);
  if (depth == 0) return;
  for (int i = 0; i < 3; ++i) {
    const std::string sub = folder + "/d" + std::to_string(i);
    tree.createDir(sub);
    Nested(tree, sub, depth - 1);
  }
}

void MakeNested(const RunTree& tree) {
  tree.createDir("top");
  Nested(tree, "top", 3);
}

// More entries than one batch holds, beside small folders that wait behind it.
void MakeFlat(const RunTree& tree) {
  tree.createDir("top/big");
  Files(tree, "top/big", 9000);
  for (int i = 0; i < 5; ++i) {
    const std::string small = "top/s" + std::to_string(i);
    tree.createDir(small);
    Files(tree, small, 3);
  }
}

// Names the prefix run gives are taken already, in the same folder and across folders.
void MakeCollisions(const RunTree& tree) {
  for (const char* folder : {"top", "top/a", "top/b"}) {
    tree.createDir(folder);
    const std::string f = folder;
    for (const char* name : {"x", "p_x", "p_p_x", "y", "p_y", "z.txt"})
      tree.createFile(f + "/" + name);
  }
}

// Folders renamed by their parent's treatment, so that their queued old paths list nothing,
// beside folders whose new names are taken and which are walked under their old names.
void MakeRenamedFolders(const RunTree& tree) {
  for (int i = 0; i < 6; ++i) {
    const std::string folder = "top/r" + std::to_string(i);
    tree.createDir(folder + "/inner");
    Files(tree, folder, 4);
    Files(tree, folder + "/inner", 2);
  }
  tree.createDir("top/p_r3");
  tree.createDir("top/p_r5");
}

// Hidden folders are entered, read-only, system and archive ones are not; flags on files.
void MakeFlaggedFolders(const RunTree& tree) {
  const std::vector<std::pair<std::string, std::uint32_t>> folders = {
      {"top/plain", 0},     {"top/hid", kHidden},  {"top/ro", kReadOnly},
      {"top/sys", kSystem}, {"top/arc", kArchive}, {"top/hid/deeper", kHidden},
  };
  for (const auto& [folder, word] : folders) {
    tree.createDir(folder);
    Files(tree, folder, 3);
  }
  for (const auto& [folder, word] : folders) {
    if (word) tree.SetWord(folder, word);
    tree.SetWord(folder + "/f0.txt", kHidden | kArchive);
    tree.SetWord(folder + "/f1.txt", kReadOnly | kSystem);
  }
}

// Files with names in several folders: the word one folder's treatment leaves is what a
// later folder lists. Each first folder is big, so that a second worker reaches the later
// folder while the first one is still being treated.
void MakeHardLinks(const RunTree& tree) {
  tree.createDir("top/a/deep");
  tree.createDir("top/b");
  tree.createDir("top/c");
  Files(tree, "top/a", 300);
  Files(tree, "top/b", 300);
  for (const char* name : {"top/a/shared1", "top/a/deep/shared2", "top/b/shared3"}) {
    tree.createFile(name);
    tree.SetWord(name, kHidden | kArchive);
  }
  std::error_code error;
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{{"top/a/shared1", "top/b/link1"},
                                                        {"top/a/shared1", "top/c/link1"},
                                                        {"top/a/deep/shared2", "top/c/link2"},
                                                        {"top/b/shared3", "top/a/deep/link3"}}) {
    std::filesystem::create_hard_link(FsPath(tree / from), FsPath(tree / to), error);
    ASSERT_FALSE(error) << error.message();
  }
}

// A big folder whose first batch renames the folder "a.b" away and whose second batch gives
// that name to the folder "a.b.c": the path queued for "a.b" lists what "a.b.c" holds, since
// a subfolder is listed only once its parent is through.
void MakeTakenPath(const RunTree& tree) {
  tree.createDir("top/a.b");
  tree.createFile("top/a.b/old.txt");
  tree.createDir("top/a.b.c");
  tree.createFile("top/a.b.c/new.txt");
  for (int i = 0; i < 5000; ++i) tree.createFile("top/a.b-" + std::to_string(i));
}

// A folder big enough that its words are read while its first entries are treated: two
// names of one hidden file at the two ends of its listing, and a link to a folder that the
// run renames long before the link's turn.
void MakeBigFolder(const RunTree& tree) {
  tree.createDir("top/a_dir");
  tree.createFile("top/a_shared");
  tree.SetWord("top/a_shared", kHidden | kArchive);
  Files(tree, "top", 20000);
  std::error_code error;
  std::filesystem::create_hard_link(FsPath(tree / "top/a_shared"), FsPath(tree / "top/zz_shared"),
                                    error);
  ASSERT_FALSE(error) << error.message();
  std::filesystem::create_directory_symlink("a_dir", FsPath(tree / "top/zz_link"), error);
  ASSERT_FALSE(error) << error.message();
}

void MakeDeepChain(const RunTree& tree) {
  std::string folder = "top";
  for (int i = 0; i < 40; ++i) {
    tree.createDir(folder);
    Files(tree, folder, 2);
    folder += "/c";
  }
}

// Under "top", for the mask a*: a file and a folder whose new names are taken by entries the
// mask leaves alone, so that their renames fail whatever the listing's order, and a folder
// the run renames.
void MakeTakenAndRenamed(const RunTree& tree) {
  tree.createDir("top/a_dir");
  tree.createFile("top/a_dir/a_in");
  tree.createDir("top/a_kept");
  tree.createFile("top/a_kept/a_x");
  tree.createDir("top/p_a_kept");
  tree.createFile("top/a1.txt");
  tree.createFile("top/p_a1.txt");
}

// ---- Options ----

RunOptions PrefixAndUnhide(const std::string& pattern) {
  RunOptions options = testsupport::Prefixing(pattern, "p_");
  options.acceptHidden = true;
  options.setReadOnly = true;
  options.setArchive = true;
  return options;
}

RunOptions SuffixFoldersAndFlagAll(const std::string& pattern) {
  RunOptions options = testsupport::Pattern(pattern);
  options.modifyName = true;
  options.addSuffix = true;
  options.suffix = "-1";
  options.acceptAny = true;
  options.setSystem = true;
  return options;
}

RunOptions RemoveExtensions(const std::string& pattern) {
  RunOptions options = testsupport::Pattern(pattern);
  options.modifyName = true;
  options.removePostfix = true;
  return options;
}

RunOptions UnhideOnly(const std::string& pattern) {
  RunOptions options = testsupport::Pattern(pattern);
  options.acceptHidden = true;
  options.setReadOnly = true;
  return options;
}

// ---- What a run gives ----

struct Observed {
  bool matched = false;
  std::vector<std::string> lines;
  std::vector<std::string> progress;
  std::string counts;
  std::vector<std::string> journal;
  std::map<std::string, std::string> tree;  // relative path: word and permission bits
  RunResult result;
};

std::string Relative(const std::string& text, const std::string& root) {
  std::string out = text;
  for (std::size_t at = out.find(root); at != std::string::npos; at = out.find(root, at)) {
    out.replace(at, root.size(), "<root>/");
  }
  return out;
}

std::string Counts(const RunResult& r) {
  return std::to_string(r.foldersListed) + " " + std::to_string(r.foldersQueued) + " " +
         std::to_string(r.entriesListed) + " " + std::to_string(r.renamed) + " " +
         std::to_string(r.attributesChanged) + " " + std::to_string(r.renameFailures) + " " +
         std::to_string(r.attributeFailures) + " " + std::to_string(r.failedLines) + " " +
         std::to_string(r.renamedFoldersNotWalked) + " [" + r.firstFailedLine + "]" +
         (r.stopped ? " stopped" : "");
}

// Every entry below the tree's root with its listed word and its permission bits; each
// folder is listed once.
std::map<std::string, std::string> Snapshot(const RunTree& tree) {
  std::map<std::string, std::string> found;
  const std::unique_ptr<platform::FileServices> files = platform::NewSystemFileServices();
  std::vector<std::string> folders = {tree.path()};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    for (const platform::ListedEntry& entry : files->ListFolder(folder, "*")) {
      if (entry.name == "." || entry.name == "..") continue;
      const std::string path = folder + entry.name;
      const auto permissions = std::filesystem::symlink_status(FsPath(path)).permissions();
      found[path.substr(tree.path().size())] = std::to_string(entry.attributes) + " " +
                                               std::to_string(static_cast<unsigned>(permissions));
      if ((entry.attributes & platform::kDirectory) &&
          !(entry.attributes & platform::kReparsePoint)) {
        folders.push_back(path + platform::PathSeparator());
      }
    }
  }
  return found;
}

Observed RunWith(void (*make)(const RunTree&), RunOptions (*optionsFor)(const std::string&),
                 const std::string& mask, unsigned workers) {
  RunTree tree;
  make(tree);
  TempTree scratch;
  platform::Status status;
  std::unique_ptr<JournalWriter> journal =
      JournalWriter::Create(scratch / "run.journal", NewJournalHeader("", false), status);
  EXPECT_TRUE(journal) << status.reason;

  RecordingSink sink;
  RunResult result;
  Observed seen;
  const std::unique_ptr<platform::FileServices> files = platform::NewSystemFileServices();
  WalkJobs jobs{workers, [] { return platform::NewSystemFileServices(); }};
  seen.matched =
      RunBatch(optionsFor(tree / ("top/" + mask)), sink, *files, &result, journal.get(), jobs);
  EXPECT_TRUE(journal->Finish().ok());

  for (const std::string& line : sink.lines) seen.lines.push_back(Relative(line, tree.path()));
  for (const RunResult& step : sink.progress) {
    seen.progress.push_back(Relative(Counts(step), tree.path()));
  }
  seen.counts = Relative(Counts(result), tree.path());
  seen.result = result;
  seen.result.firstFailedLine = Relative(result.firstFailedLine, tree.path());
  // The whole journal after its header, record by record and in its order, failure records
  // included; only what names this tree (its path, its volume and inode numbers) and the
  // checksums that cover them differ from tree to tree.
  Journal read;
  EXPECT_TRUE(ReadJournal(scratch / "run.journal", read).ok());
  const std::string text = testsupport::ReadFile(scratch / "run.journal");
  std::string journalRoot;  // the tree's path as the journal writes it, backslashes escaped
  for (const char c : tree.path())
    journalRoot += c == '\\' ? std::string("\\x5C") : std::string(1, c);
  for (std::size_t start = text.find('\n') + 1; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    std::vector<std::string> fields;
    for (std::size_t at = start; at <= end;) {
      const std::size_t tab = std::min(text.find('\t', at), end);
      fields.push_back(text.substr(at, tab - at));
      at = tab + 1;
    }
    fields.pop_back();  // the checksum
    if (fields[0] == "D") fields = {"D", Relative(fields[1], journalRoot)};
    if (fields[0] == "C" && !fields[3].empty()) fields[3] = "#";
    std::string record;
    for (const std::string& field : fields) record += field + "|";
    seen.journal.push_back(record);
    start = end + 1;
  }

  seen.tree = Snapshot(tree);
  return seen;
}

struct Case {
  const char* name;
  void (*make)(const RunTree&);
  RunOptions (*options)(const std::string&);
  const char* mask;
};

const Case kCases[] = {
    {"nested", MakeNested, PrefixAndUnhide, "*"},
    {"nested, all entries", MakeNested, SuffixFoldersAndFlagAll, "*.*"},
    {"flat", MakeFlat, PrefixAndUnhide, "*"},
    {"collisions", MakeCollisions, PrefixAndUnhide, "*"},
    {"renamed subfolders", MakeRenamedFolders, PrefixAndUnhide, "*"},
    {"renamed subfolders, suffix", MakeRenamedFolders, SuffixFoldersAndFlagAll, "*"},
    {"flagged folders", MakeFlaggedFolders, UnhideOnly, "*"},
    {"flagged folders, all entries", MakeFlaggedFolders, SuffixFoldersAndFlagAll, "*.*"},
    {"hard links", MakeHardLinks, UnhideOnly, "*"},
    {"hard links, renamed", MakeHardLinks, PrefixAndUnhide, "*"},
    {"deep chain", MakeDeepChain, PrefixAndUnhide, "*"},
    {"big folder", MakeBigFolder, PrefixAndUnhide, "*"},
    {"big folder, names only", MakeBigFolder, RemoveExtensions, "*"},
    {"a queued path taken by a later rename", MakeTakenPath, RemoveExtensions, "*"},
    {"renames that fail, a renamed folder", MakeTakenAndRenamed, PrefixAndUnhide, "a*"},
};

TEST(ParallelWalk, GivesExactlyWhatTheWalkOnOneThreadGives) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Wine keeps a file's flags with the file, shared by all its names, while a Windows
    // listing shows its folder's own entry; the walk trusts the Windows listing.
    if (c.make == MakeHardLinks && testsupport::RunningUnderWine()) continue;
    // A Windows listing gives the words with the names, so these cases, which are about
    // words read after the names, only cost minutes there (20,000 files under Wine).
    if (c.make == MakeBigFolder && platform::PathSeparator() == '\\') continue;
    const Observed one = RunWith(c.make, c.options, c.mask, 1);
    ASSERT_TRUE(one.matched);
    ASSERT_FALSE(one.lines.empty());
    for (const unsigned workers : {2u, 4u}) {
      SCOPED_TRACE(std::to_string(workers) + " workers");
      const Observed many = RunWith(c.make, c.options, c.mask, workers);
      EXPECT_EQ(many.matched, one.matched);
      EXPECT_EQ(many.lines, one.lines);
      EXPECT_EQ(many.counts, one.counts);
      EXPECT_EQ(many.progress, one.progress);
      EXPECT_EQ(many.journal, one.journal);
      EXPECT_EQ(many.tree, one.tree);
    }
  }
}

// What the summaries of quindova-batch read from a run: the lines that report a failure with
// the first of them, and the subfolders the run renamed and so did not walk; the same on
// one thread and on several.
TEST(ParallelWalk, CountsTheFailedLinesAndTheRenamedFoldersItDidNotWalk) {
  for (const unsigned workers : {1u, 2u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const Observed seen = RunWith(MakeTakenAndRenamed, PrefixAndUnhide, "a*", workers);
    std::vector<std::string> failed;
    for (const std::string& line : seen.lines) {
      if (line.find("(rename failed") != std::string::npos) failed.push_back(line);
    }
    ASSERT_EQ(failed.size(), 2u);  // a1.txt and a_kept
    EXPECT_EQ(seen.result.failedLines, 2u);
    EXPECT_EQ(seen.result.firstFailedLine, failed.front());
    EXPECT_EQ(seen.result.renamedFoldersNotWalked, 1u);  // a_dir; a_kept was walked
    const std::string sep(1, platform::PathSeparator());
    EXPECT_TRUE(seen.tree.contains("top" + sep + "a_kept" + sep + "p_a_x"));
    EXPECT_TRUE(seen.tree.contains("top" + sep + "p_a_dir" + sep + "a_in"));
  }
}

// A file named in two folders is listed in the later folder with the flags the earlier
// folder's treatment gave it, by every walk: hidden is taken off in the first folder, so
// the later one lists it read only and leaves it alone.
TEST(ParallelWalk, ALaterFolderListsTheFlagsAnEarlierFolderGaveAFileItShares) {
  if (platform::PathSeparator() == '\\') {
    GTEST_SKIP() << "a Windows listing shows the word of the folder's own entry for a file, "
                    "which a change through another of its names does not refresh";
  }
  for (const unsigned workers : {1u, 2u, 4u}) {
    const Observed seen = RunWith(MakeHardLinks, UnhideOnly, "*", workers);
    auto has = [&](const std::string& line) {
      return std::find(seen.lines.begin(), seen.lines.end(), line) != seen.lines.end();
    };
    EXPECT_TRUE(has("<root>/top/a/shared1 (hidden file) renamed to shared1")) << workers;
    EXPECT_TRUE(has("<root>/top/b/link1 (read only file) renamed to link1")) << workers;
    EXPECT_TRUE(has("<root>/top/c/link1 (read only file) renamed to link1")) << workers;
    EXPECT_TRUE(has("<root>/top/b/shared3 (hidden file) renamed to shared3")) << workers;
    EXPECT_TRUE(has("<root>/top/a/deep/link3 (read only file) renamed to link3")) << workers;
  }
}

// Asks the run to stop once `after` lines have come.
struct StoppingSink : RecordingSink {
  std::size_t after = 0;
  bool StopRequested() override { return lines.size() >= after; }
};

// A stop finishes the entries in hand: every file that lost its extension has its line and
// its journal record, and the lines are those of the whole run's log, in its order.
TEST(ParallelWalk, AStopLeavesNothingUnrecorded) {
  const char separator = platform::PathSeparator();
  const Observed whole = RunWith(MakeNested, RemoveExtensions, "*", 1);
  for (const unsigned workers : {2u, 4u}) {
    SCOPED_TRACE(workers);
    RunTree tree;
    MakeNested(tree);
    TempTree scratch;
    platform::Status status;
    std::unique_ptr<JournalWriter> journal =
        JournalWriter::Create(scratch / "run.journal", NewJournalHeader("", false), status);
    ASSERT_TRUE(journal) << status.reason;
    StoppingSink sink;
    sink.after = 40;
    RunResult result;
    const std::unique_ptr<platform::FileServices> files = platform::NewSystemFileServices();
    ASSERT_TRUE(RunBatch(RemoveExtensions(tree / "top/*"), sink, *files, &result, journal.get(),
                         WalkJobs{workers, [] { return platform::NewSystemFileServices(); }}));
    ASSERT_TRUE(journal->Finish().ok());
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.entriesListed, sink.lines.size());

    std::vector<std::string> lines;
    for (const std::string& line : sink.lines) lines.push_back(Relative(line, tree.path()));
    auto next = whole.lines.begin();
    for (const std::string& line : lines) {
      next = std::find(next, whole.lines.end(), line);
      ASSERT_NE(next, whole.lines.end()) << "not in the whole log's order: " << line;
    }
    EXPECT_LT(lines.size(), whole.lines.size());

    // Old path and new name of every file that lost its extension, as found on disk, as the
    // lines tell (the note between the two depends on the flags the system gives new files)
    // and as the journal holds.
    std::set<std::string> renamed;
    for (const auto& [path, word] : Snapshot(tree)) {
      const std::string name = path.substr(path.rfind(separator) + 1);
      if (name.starts_with("f") && !name.ends_with(".txt")) {
        renamed.insert("<root>/" + path + ".txt>" + name);
      }
    }
    std::set<std::string> logged;
    for (const std::string& line : lines) {
      const std::size_t to = line.find(" renamed to ");
      const std::string oldPath = line.substr(0, line.find(' '));
      const std::string newName = line.substr(to + std::string(" renamed to ").size());
      if (oldPath.ends_with(".txt") && !newName.ends_with(".txt")) {
        logged.insert(oldPath + ">" + newName);
      }
    }
    EXPECT_EQ(logged, renamed);
    Journal read;
    ASSERT_TRUE(ReadJournal(scratch / "run.journal", read).ok());
    std::set<std::string> journaled;
    for (const JournalChange& c : read.changes) {
      journaled.insert(Relative(c.folder, tree.path()) + c.listedName + ">" + c.newName);
    }
    for (const std::string& change : renamed) EXPECT_TRUE(journaled.contains(change)) << change;
  }
}

}  // namespace
}  // namespace quindova::run
