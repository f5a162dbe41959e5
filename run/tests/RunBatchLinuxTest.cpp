// The run on what only Linux file systems hold here: symbolic links, and names with control
// characters, which Windows refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/linux/LinuxFileServices.h"
#include "platform/linux/SystemCalls.h"
#include "run/RunBatch.h"
#include "run/tests/RunFixture.h"
#include "testsupport/linux/PosixTree.h"

namespace quindova::run {
namespace {

using testsupport::Line;
using testsupport::Pattern;
using testsupport::Prefixing;
using testsupport::RunAndRecord;
using testsupport::RunOutcome;

// The run's tree with links and user.DOSATTRIB at hand.
class RunTree : public testsupport::PosixTree {
 public:
  void SetWord(std::string_view relative, std::uint32_t word) const { storeFlags(relative, word); }
  std::optional<std::uint32_t> ListedWord(std::string_view relative) const {
    return testsupport::ListedWord(*this / relative);
  }
};

// Only a folder listed with exactly 16 or 18 is entered; every other folder word, and a
// link to a folder, gets its line but keeps the walk out.
TEST(RunBatch, EntersOnlyFoldersWithWord16Or18) {
  RunTree tree;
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
    tree.createDir(f.name);
    tree.createFile(f.name + "/in");
    if (f.flags != 0) tree.SetWord(f.name, f.flags);
    ASSERT_EQ(tree.ListedWord(f.name), f.listed) << f.name;
  }
  tree.createLink("link", "w16");
  ASSERT_EQ(tree.ListedWord("link"), platform::kReparsePoint | platform::kDirectory);

  const RunOutcome run = RunAndRecord(Pattern(tree.path() + "*.*"));
  for (const Folder& f : folders) {
    const std::string inner = Line(tree / (f.name + "/in"), "", "in");
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), inner), f.entered ? 1 : 0) << f.name;
  }
  EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), Line(tree / "link", "", "link")), 1);
  EXPECT_EQ(run.result.foldersListed, 4u);
}

// One entry, one line: a line end or escape sequence in a name is shown escaped, while the
// rename works on the name's real bytes; a name spelling out that escape with a literal
// backslash gives a line of its own.
TEST(RunBatch, NameWithNewlineGivesOneEscapedLine) {
  RunTree tree;
  tree.createFile("two\nlines.txt", "x");
  tree.createFile("two\\x0Alines.txt", "y");
  RunOptions options = Prefixing(tree.path() + "*.txt", "n_\x1b");

  const RunOutcome run = RunAndRecord(options);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           Line(tree / "two\\x0Alines.txt", "", "n_\\x1Btwo\\x0Alines.txt"),
                           Line(tree / "two\\x5Cx0Alines.txt", "", "n_\\x1Btwo\\x5Cx0Alines.txt"),
                       }));
  EXPECT_EQ(tree.contents("n_\x1btwo\nlines.txt"), "x");
  EXPECT_EQ(tree.contents("n_\x1btwo\\x0Alines.txt"), "y");
}

// Flags given to a file through one of its names show under its other names, each with the
// word that name lists: a name starting with a dot stays hidden.
TEST(DryRun, ShowsFlagsGivenThroughAnotherNameOfAFile) {
  RunTree tree;
  tree.createFile("a.txt");
  tree.createDir("sub");
  std::filesystem::create_hard_link(tree / "a.txt", tree / "sub/.twin");
  RunOptions options = Pattern(tree.path() + "*");
  options.acceptAny = true;
  options.setReadOnly = true;
  const RunOutcome run = testsupport::ExpectDryRunIsTheRun(options);
  EXPECT_EQ(run.lines.back(), Line(tree / "sub/.twin", "(hidden, read only file)", ".twin"));
}

// A change that fails is said so at the end of the line, after a failed rename; the entry,
// the link's target and the entry bearing the new name all stay as they were.
TEST(UpdateAttributes, FailuresAreReportedInOrder) {
  RunTree tree;
  tree.createFile("target", "t");
  tree.createLink("ln", "target");
  tree.createFile("p_ln", "p");
  RunOptions options = Prefixing(tree / "ln", "p_");
  options.acceptAny = true;
  options.setHidden = true;

  const RunOutcome run = RunAndRecord(options);
  ASSERT_EQ(run.lines.size(), 1u);
  const std::string& line = run.lines[0];
  const std::string start = Line(tree / "ln", "", "p_ln") + " (rename failed: name exists)";
  EXPECT_EQ(line.substr(0, start.size()), start) << line;
  EXPECT_NE(line.find(" (attributes not changed: ", start.size()), std::string::npos) << line;
  EXPECT_EQ(line.back(), ')');
  EXPECT_TRUE(tree.exists("ln"));
  EXPECT_EQ(tree.xattr("ln"), std::nullopt);
  EXPECT_EQ(tree.xattr("target"), std::nullopt);
  EXPECT_EQ(tree.xattr("p_ln"), std::nullopt);
  EXPECT_EQ(tree.contents("p_ln"), "p");
  EXPECT_EQ(run.result.renameFailures, 1u);
  EXPECT_EQ(run.result.attributeFailures, 1u);
  EXPECT_EQ(run.result.attributesChanged, 0u);
}

// A kernel that will not open chosen folders: "locked" never (as for a user who may not
// read it), "late" from its second open on (as when descriptors run out between the probe
// of the folder and its turn). Shared by a walk's workers.
class UnreadableFolders : public platform::linux_fs::SystemCalls {
 public:
  int OpenAt(int dirFd, const char* path, int flags) override {
    std::string_view name = path;
    while (name.ends_with('/')) name.remove_suffix(1);
    name = name.substr(name.rfind('/') + 1);
    if ((flags & O_DIRECTORY) && name == "locked") return Refuse(EACCES);
    if ((flags & O_DIRECTORY) && name == "late" && lateOpens_++ > 0) return Refuse(EMFILE);
    return SystemCalls::OpenAt(dirFd, path, flags);
  }

 private:
  static int Refuse(int error) {
    errno = error;
    return -1;
  }
  std::atomic<int> lateOpens_{0};
};

// A folder that is there but cannot be read gets a line that says why, never passes for an
// empty one, and counts as a failure; on one thread and on several alike.
TEST(RunBatch, FoldersThatCannotBeReadAreReportedNeverTakenForEmpty) {
  RunTree tree;
  for (const std::string folder : {"late", "locked", "ok"}) {
    tree.createDir(folder);
    tree.createFile(folder + "/in.txt");
  }
  const std::vector<std::string> expected = {
      Line(tree / ".", "", "."),
      Line(tree / "..", "", ".."),
      Line(tree / "late", "", "late"),
      Line(tree / "locked", "", "locked") + " (folder not read: Permission denied)",
      Line(tree / "ok", "", "ok"),
      tree / "late/ (folder not read: Too many open files)",
      Line(tree / "ok/.", "", "."),
      Line(tree / "ok/..", "", ".."),
      Line(tree / "ok/in.txt", "", "in.txt"),
  };
  for (const unsigned workers : {1u, 3u}) {
    UnreadableFolders calls;
    platform::linux_fs::LinuxFileServices files(calls);
    const WalkJobs jobs{workers, [&calls] {
                          return std::make_unique<platform::linux_fs::LinuxFileServices>(calls);
                        }};
    testsupport::RecordingSink sink;
    RunResult result;
    ASSERT_TRUE(RunBatch(Pattern(tree.path() + "*"), sink, files, &result, nullptr, jobs));
    EXPECT_EQ(sink.lines, expected) << workers << " workers";
    EXPECT_EQ(result.folderFailures, 2u);
    EXPECT_EQ(result.failures(), 2u);
  }
}

// Folders far below the longest path the kernel takes are walked and treated like any
// other, and their lines show the whole path.
TEST(RunBatch, TreatsFoldersBelowTheLongestPath) {
  RunTree tree;
  std::string level;
  while (level.size() < 200) level += "0123456789";
  const std::vector<std::string> folders = tree.createDeep(24, level, "F.TXT");
  ASSERT_EQ(folders.size(), 24u);
  ASSERT_GT(folders.back().size(), std::size_t{PATH_MAX});

  // Lower case, then upper case again: only the files' names change.
  for (const auto& [workers, caseMode, from, to] :
       {std::tuple{1u, 2, "F.TXT", "f.txt"}, std::tuple{4u, 1, "f.txt", "F.TXT"}}) {
    RunOptions options = Pattern(tree.path() + "*");
    options.modifyName = true;
    options.caseMode = caseMode;
    const WalkJobs jobs{workers, [] { return platform::NewSystemFileServices(); }};
    testsupport::RecordingSink sink;
    RunResult result;
    const auto files = platform::NewSystemFileServices();
    ASSERT_TRUE(RunBatch(options, sink, *files, &result, nullptr, jobs));
    EXPECT_EQ(result.renamed, 24u) << workers << " workers";
    EXPECT_EQ(result.failures(), 0u);
    EXPECT_EQ(tree.holdEach(folders, to), std::vector<bool>(24, true));
    const std::string deepest = Line(folders.back() + from, "", to);
    EXPECT_NE(std::find(sink.lines.begin(), sink.lines.end(), deepest), sink.lines.end());
  }
}

}  // namespace
}  // namespace quindova::run
