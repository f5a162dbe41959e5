// Undo as a hostile user meets it, with quindova-batch as a real process on Linux: another
// working folder, undos that fail part-way and redos, a run over its own state folder, and
// a journal on a volume that fills up.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/tests/JournalFixture.h"

namespace quindova::cli {
namespace {

// A command line for the shell, each argument quoted.
std::string Quoted(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    line += " '";
    for (const char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += "'";
  }
  return line;
}

class UndoTrust : public Journaled {
 protected:
  // Runs the program with `folder` as its working folder.
  Outcome RunIn(const std::string& folder, std::vector<std::string> args) {
    args.insert(args.begin(), QUINDOVA_BATCH_PROGRAM);
    const std::string command = "cd" + Quoted({folder}) + " && exec" + Quoted(args);
    return RunShell(command);
  }

  Outcome RunShell(const std::string& command) {
    Outcome outcome;
    outcome.status =
        testsupport::RunProgram({"/bin/sh", "-c", command}, scratch / "stdout", scratch / "stderr");
    outcome.out = ReadFile(scratch / "stdout");
    outcome.err = ReadFile(scratch / "stderr");
    return outcome;
  }

  std::string NewestJournal() const {
    const std::set<std::string> journals = Journals();
    return journals.empty() ? std::string() : RunsFolder() + *journals.rbegin();
  }
};

// A relative pattern is taken against the folder the run started in, whichever folder the
// undo starts in.
TEST_F(UndoTrust, ARelativePatternIsUndoneWhereTheRunWas) {
  tree.createDir("ph");
  tree.createDir("other");
  tree.createFile("ph/IMG_1.jpg", "photo");
  tree.createFile("other/x_IMG_1.jpg", "not the run's");
  const std::string job = SaveProfile("*.jpg");
  Outcome run = RunIn(tree / "ph", {"--pattern", "*.jpg", job});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(tree.exists("ph/x_IMG_1.jpg"));

  const Outcome undo = RunIn(tree / "other", {"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(tree.names("ph"), std::set<std::string>{"IMG_1.jpg"});
  EXPECT_EQ(tree.names("other"), std::set<std::string>{"x_IMG_1.jpg"});
  EXPECT_EQ(undo.out, tree / "ph/x_IMG_1.jpg  restored to IMG_1.jpg\n");
}

// Plain --undo as an editor's undo: an undo that failed part-way leaves the rest of its run
// to the next one, which retries only that; a redo is taken back before anything older.
TEST_F(UndoTrust, PlainUndoFollowsTheUndoHistory) {
  for (const char* name : {"a.t", "b.t", "c.t"}) tree.createFile(name);
  const std::string job = SaveProfile("*");
  ASSERT_EQ(Run({"--pattern", tree / "b.t", job}).status, 0);
  ASSERT_EQ(Run({"--pattern", tree / "?.t", job}).status, 0);  // a.t, c.t
  tree.createFile("a.t", "blocker");

  Outcome undo = Run({"--undo"});
  EXPECT_EQ(undo.status, 3);
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a.t", "c.t", "x_a.t", "x_b.t"}));
  std::filesystem::remove(FsPath(tree / "a.t"));
  undo = Run({"--undo"});  // the rest of the same run, not the older one
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out, tree / "x_a.t  restored to a.t\n");
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a.t", "c.t", "x_b.t"}));

  undo = Run({"--undo"});
  EXPECT_EQ(undo.out, tree / "x_b.t  restored to b.t\n");
  const Outcome redo = Run({"--undo", NewestJournal()});
  EXPECT_EQ(redo.status, 0) << redo.err;
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a.t", "c.t", "x_b.t"}));
  undo = Run({"--undo"});  // the redone change first
  EXPECT_EQ(undo.out, tree / "x_b.t  restored to b.t\n");
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a.t", "b.t", "c.t"}));
  undo = Run({"--undo"});
  EXPECT_EQ(undo.status, 2) << undo.out;
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a.t", "b.t", "c.t"}));
}

// A newer journal that cannot be read is named, and plain --undo takes nothing older back
// past it: that journal's changes would be left behind for good.
TEST_F(UndoTrust, PlainUndoStopsAtAJournalItCannotRead) {
  tree.createFile("a.t");
  ASSERT_EQ(Run({SaveProfile("a.t")}).status, 0);
  const std::string damaged = RunsFolder() + "29991231T000000Z-001.journal";
  std::ofstream(FsPath(damaged)) << "QUINDOVA-JOURNAL\t4\tdamaged\n";

  const Outcome undo = Run({"--undo"});
  EXPECT_EQ(undo.status, 3);
  EXPECT_NE(undo.err.find("cannot read the journal \"" + damaged + "\""), std::string::npos)
      << undo.err;
  EXPECT_TRUE(tree.exists("x_a.t"));
}

// A run over the folder that holds its own state renames neither its journal nor the
// folders on the way to it: they keep their lines, each with the reason, and the run can
// still be undone.
TEST_F(UndoTrust, ARunLeavesItsOwnJournalAlone) {
  state.createFile("notes.txt", "mine");
  const std::string job = SaveProfile("*");
  const Outcome run = Run({"--pattern", state.path() + "*", job});
  EXPECT_EQ(run.status, 3) << run.err;
  for (const std::string name : {"quindova", "runs"}) {
    EXPECT_NE(run.out.find(" renamed to " + name + " (left alone: holds this run's journal)\n"),
              std::string::npos)
        << run.out;
  }
  EXPECT_TRUE(state.exists("x_notes.txt"));
  ASSERT_EQ(Journals().size(), 1u);

  const Outcome undo = Run({"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out, state / "x_notes.txt  restored to notes.txt\n");
  EXPECT_TRUE(state.exists("notes.txt"));
}

// The same when the state folder is reached through a symbolic link: the folder it leads
// to is the journal's under any name.
TEST_F(UndoTrust, ARunLeavesItsOwnJournalAloneThroughALink) {
  tree.createDir("data/state");
  tree.createFile("data/notes.txt", "mine");
  const std::string link = scratch / "statelink";
  std::filesystem::create_directory_symlink(FsPath(tree / "data/state"), FsPath(link));
  const std::string job = SaveProfile("data/*");
  const std::string withState = "XDG_STATE_HOME=" + Quoted({link}).substr(1) + " exec";
  const Outcome run = RunShell(withState + Quoted({QUINDOVA_BATCH_PROGRAM, job}));
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.out.find(" renamed to state (left alone: holds this run's journal)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(tree.names("data"), (std::set<std::string>{"state", "x_notes.txt"}));

  const Outcome undo = RunShell(withState + Quoted({QUINDOVA_BATCH_PROGRAM, "--undo"}));
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(tree.names("data"), (std::set<std::string>{"notes.txt", "state"}));
}

// Sets or clears inode flags (chattr's) on `path`; false where the file system keeps none.
bool SetInodeFlags(const std::string& path, std::uint32_t flags, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint32_t now = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
  now = on ? now | flags : now & ~flags;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
  ::close(fd);
  return done;
}

// What the run meets the dry run foresees: its own journal's folder in the tree, an immutable
// file and an append-only folder, whose entries the kernel refuses to rename even for root.
// Only the new journal itself, which the dry run does not write, has no line in it.
TEST_F(UndoTrust, TheDryRunMeetsWhatTheRunMeets) {
  tree.createDir("data/state/" + RunsFolderIn(""));
  tree.createDir("data/append");
  tree.createFile("data/append/f.txt");
  tree.createFile("data/fixed.txt");
  tree.createFile("data/free.txt");
  struct Unflag {
    std::vector<std::string> paths;
    ~Unflag() {
      for (const std::string& path : paths)
        SetInodeFlags(path, FS_IMMUTABLE_FL | FS_APPEND_FL, false);
    }
  } unflag{{tree / "data/fixed.txt", tree / "data/append"}};
  if (!SetInodeFlags(tree / "data/fixed.txt", FS_IMMUTABLE_FL, true) ||
      !SetInodeFlags(tree / "data/append", FS_APPEND_FL, true)) {
    GTEST_SKIP() << "the file system keeps no immutable or append-only flag, or not as root";
  }
  const std::string job = SaveProfile("data/*");
  const std::string withState =
      "XDG_STATE_HOME=" + Quoted({tree / "data/state"}).substr(1) + " exec";
  const Outcome preview = RunShell(withState + Quoted({QUINDOVA_BATCH_PROGRAM, "--dry-run", job}));
  const Outcome run = RunShell(withState + Quoted({QUINDOVA_BATCH_PROGRAM, job}));
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(preview.status, run.status) << preview.err;
  std::vector<std::string> runLines = Lines(run.out);
  ASSERT_FALSE(runLines.empty());
  ASSERT_TRUE(runLines.back().ends_with(".journal (left alone: holds this run's journal)"));
  runLines.pop_back();
  EXPECT_EQ(Lines(preview.out), runLines);
  for (const char* refused : {"x_fixed.txt (rename failed: Operation not permitted)",
                              "x_append (rename failed: Operation not permitted)",
                              "x_f.txt (rename failed: Operation not permitted)",
                              "state (left alone: holds this run's journal)",
                              "runs (left alone: holds this run's journal)"}) {
    EXPECT_NE(run.out.find(std::string(" renamed to ") + refused + "\n"), std::string::npos)
        << refused << "\n"
        << run.out;
  }
}

// A journal on a volume that fills up ends with whole records and at most one cut line:
// once there is room again, the undo takes back every change the run made.
TEST_F(UndoTrust, AJournalCutByAFullVolumeUndoesEveryChangeMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small volume needs root";
  const std::string image = scratch / "small.img";
  const std::string mount = scratch / "mnt";
  std::filesystem::create_directory(FsPath(mount));
  if (RunShell("truncate -s 4M" + Quoted({image}) + " && mkfs.ext4 -q -m 0" + Quoted({image}) +
               " && mount -o loop" + Quoted({image, mount}))
          .status != 0) {
    GTEST_SKIP() << "no loop device to mount a small ext4 volume on";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount};
  // Room for the first batch of records, not for the second.
  ASSERT_EQ(RunShell("fallocate -l $(( $(df --output=avail -B1" + Quoted({mount}) +
                     " | tail -1) - 240000 ))" + Quoted({mount + "/filler"}))
                .status,
            0);
  constexpr std::size_t kFiles = 10000;
  const std::string folder = "many/";
  tree.createDir(folder);
  for (std::size_t i = 0; i < kFiles; ++i)
    tree.createFile(folder + "f" + std::to_string(100000 + i));
  // Renames that fail: their failure records come after the records of the next batch,
  // whose write fails, while the walk on two threads journals it.
  constexpr std::size_t kTaken = 5;
  for (std::size_t i = 0; i < kTaken; ++i) {
    tree.createFile(folder + "x_f" + std::to_string(100000 + i), "taken");
  }
  const std::string job = SaveProfile(folder + "*");
  const std::string journal = mount + "/run.journal";

  const Outcome run = Run({"--journal", journal, "--jobs", "2", job});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("cannot write the journal any more"), std::string::npos) << run.err;
  const std::size_t made = Renamed(folder).size() - kTaken;
  EXPECT_GT(made, 0u);
  EXPECT_LT(made, kFiles);

  std::filesystem::remove(FsPath(mount + "/filler"));
  const Outcome undo = Run({"--undo", journal, "--no-journal"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(Lines(undo.out).size(), made);
  EXPECT_EQ(Renamed(folder).size(), kTaken);
}

}  // namespace
}  // namespace quindova::cli
