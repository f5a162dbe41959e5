// quindova-batch run as a process on real folder trees.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/tests/BatchProcess.h"
#include "platform/FileServices.h"
#include "platform/Paths.h"
#include "profile/Profile.h"
#include "testsupport/Process.h"
#include "testsupport/TempTree.h"

namespace quindova::cli {
namespace {

using profile::Profile;
using testsupport::FsPath;
using testsupport::ReadFile;
using testsupport::TempTree;
using testsupport::Utf8Of;

// Every path below `root` with its contents ("/" for a folder), to tell whether a run
// touched anything.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  // The iterator yields the entries below `root` but not `root` itself, in an order the standard
  // leaves open; the map sorts them by path, so two snapshots of one unchanged tree compare equal.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FsPath(root))) {
    const std::string path = Utf8Of(entry.path());
    // The key is the path with the text of `root` cut off. A rename shows as one key gone and
    // another added, a rewritten file as a changed value. Attributes are not recorded, so a run
    // that only sets a flag leaves the snapshot equal.
    tree[path.substr(root.size())] = entry.is_directory() ? "/" : ReadFile(path);
  }
  return tree;
}

// Adds to the process fixture the building and saving of profiles. A test fills `tree`, saves a
// job with SaveProfile and hands the returned path to Run. Profiles go to `scratch`, since one
// saved in `tree` would show up in names, logs and snapshots.
class BatchProgram : public BatchProcess {
 protected:
  // The default name is one fixed path, so a test that needs two profiles side by side has to name
  // one of them itself, as "hide.profile" and "empty-pattern.profile" do below.
  std::string SaveProfile(const Profile& p, const std::string& name = "job.profile") {
    std::string path = scratch / name;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and compiles only
    // in functions returning void.
    EXPECT_TRUE(profile::SaveProfileFile(path, p).ok());
    return path;
  }

  // A profile that prefixes "x_" to the names matching `mask` in the tree.
  Profile PrefixJob(const std::string& mask) {
    Profile p;
    // The mask is joined to the tree's path, so the job works on the test's own folder whatever
    // the current directory is.
    p.texts[profile::kPattern] = tree / mask;
    p.flags[profile::kModifyName] = true;
    p.flags[profile::kAddPrefix] = true;
    p.texts[profile::kPrefix] = "x_";
    return p;
  }
};

// The folder notes.txt matches the mask just as a.txt does and is renamed, so its c.txt keeps its
// name although it matches too. b.dat matches nothing and gets no line.
TEST_F(BatchProgram, RenameRunPrintsTheLogAndDoesNotWalkARenamedFolder) {
  tree.createFile("a.txt", "A");
  tree.createFile("b.dat", "B");
  tree.createDir("notes.txt");
  tree.createFile("notes.txt/c.txt", "C");
  std::string job = SaveProfile(PrefixJob("*.txt"));

  Outcome run = Run({job});
  EXPECT_EQ(run.status, 0);
  // `/` binds tighter than `+`, so each `tree / "..."` puts the tree's path before a whole log
  // line, and the lines are then joined.
  EXPECT_EQ(run.out,
            tree / "a.txt  renamed to x_a.txt\n" + tree / "notes.txt  renamed to x_notes.txt\n");
  EXPECT_EQ(run.err,
            "quindova-batch: 1 subfolder renamed by this run was not walked; run again on its new "
            "name to treat its entries\n");
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments;
  // a set with a single name, as in the next check, does without them.
  EXPECT_EQ(tree.names(), (std::set<std::string>{"x_a.txt", "b.dat", "x_notes.txt"}));
  EXPECT_EQ(tree.names("x_notes.txt"), std::set<std::string>{"c.txt"});
}

// A tree re-flagged and then renamed: the lines name every entry in walk order, with the
// platform's separators, and the second run sees the flags the first one gave.
TEST_F(BatchProgram, ReflagsAndRenamesATreeWithOneLineEach) {
  tree.createFile("a.txt", "A");
  tree.createDir("sub");
  tree.createFile("sub/b.txt", "B");
  Profile hide;
  // This job sets no kModifyName, so each line gives the old name again as the new one. The lines
  // below also show that "*.*" takes "sub", a name without a dot.
  hide.texts[profile::kPattern] = tree / "*.*";
  hide.flags[profile::kAcceptAny] = true;
  hide.flags[profile::kSetHidden] = true;
  const std::string hideJob = SaveProfile(hide, "hide.profile");

  const Outcome first = Run({hideJob});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, tree / ".  renamed to .\n" + tree / "..  renamed to ..\n" +
                           tree / "a.txt  renamed to a.txt\n" + tree / "sub  renamed to sub\n" +
                           tree / "sub/. (hidden file) renamed to .\n" +  // flagged already
                           tree / "sub/..  renamed to ..\n" +
                           tree / "sub/b.txt  renamed to b.txt\n");
  // The same job again, now to read the flags back: a.txt, sub and sub/b.txt are listed as hidden.
  // The tree's own "." is still listed without the flag, and so is "sub/..", which is the same
  // folder.
  const Outcome second = Run({hideJob});
  EXPECT_EQ(second.out, tree / ".  renamed to .\n" + tree / "..  renamed to ..\n" +
                            tree / "a.txt (hidden file) renamed to a.txt\n" +
                            tree / "sub (hidden file) renamed to sub\n" +
                            tree / "sub/. (hidden file) renamed to .\n" +
                            tree / "sub/..  renamed to ..\n" +
                            tree / "sub/b.txt (hidden file) renamed to b.txt\n");

  // A hidden entry is still matched and renamed. "sub" does not match *.txt, so it is neither
  // renamed nor entered, and sub/b.txt gets no line.
  const Outcome renamed = Run({SaveProfile(PrefixJob("*.txt"))});
  EXPECT_EQ(renamed.status, 0);
  EXPECT_EQ(renamed.out, tree / "a.txt (hidden file) renamed to x_a.txt\n");
  EXPECT_EQ(tree.names(), (std::set<std::string>{"x_a.txt", "sub"}));
  EXPECT_EQ(tree.contents("x_a.txt"), "A");
}

TEST_F(BatchProgram, DryRunChangesNothingAndPrintsWhatTheRunThenPrints) {
  tree.createFile("a.txt", "A");
  // This file matches the mask as well, but still bears its name when b.txt is tried, which is
  // what makes that rename fail. The five entries of the summary are a.txt, b.txt, notes.txt,
  // old.txt and this one; what lies in the two folders is not counted.
  tree.createFile("x_b.txt", "taken");
  tree.createFile("b.txt", "B");
  tree.createDir("notes.txt");
  tree.createFile("notes.txt/c.txt", "C");
  tree.createDir("old.txt");
  tree.createDir("old.txt/deeper.txt");
  Profile job = PrefixJob("*.txt");
  std::string path = SaveProfile(job);
  const auto before = Snapshot(tree.path());

  // The dry run has to come first: the real run changes the tree, and the two outputs can be
  // compared only if both start from the same state.
  Outcome preview = Run({"--dry-run", path});
  EXPECT_EQ(Snapshot(tree.path()), before);
  // notes.txt and old.txt are renamed, so not walked; b.txt cannot become the existing x_b.txt.
  const std::string summary = "quindova-batch: 1 of 5 entries failed; first: " + tree / "b.txt" +
                              "  renamed to x_b.txt (rename failed: name exists)\n";
  EXPECT_EQ(preview.err,
            "quindova-batch: dry run: nothing was changed; the lines show what a run would do\n"
            "quindova-batch: 2 subfolders renamed by this dry run were not walked; run again on "
            "their new names to treat their entries\n" +
                summary);

  Outcome run = Run({path});
  // Shows that the real run did change the tree, so that the equal outputs below do not come from
  // two runs that did nothing.
  EXPECT_NE(Snapshot(tree.path()), before);
  EXPECT_EQ(preview.out, run.out);
  EXPECT_EQ(preview.status, run.status);
  // One failed entry is enough for status 3, though the other four were renamed.
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "quindova-batch: 2 subfolders renamed by this run were not walked; run again on their "
            "new names to treat their entries\n" +
                summary);
}

// The name bb.txt never appears on disk during a dry run, so looking at the folder alone would let
// both renames pass. The preview fails the second one only if it keeps track of the names it has
// given out.
TEST_F(BatchProgram, DryRunCountsNamesItHasAlreadyGivenOut) {
  // Both names lose their first character and meet as "bb.txt": the second rename fails.
  tree.createFile("1bb.txt");
  tree.createFile("2bb.txt");
  Profile job;
  job.texts[profile::kPattern] = tree / "*.txt";
  job.flags[profile::kModifyName] = true;
  job.flags[profile::kCutFirst] = true;
  // The count is held as text, like the pattern and the prefix, not as a number.
  job.texts[profile::kCutFirstCount] = "1";
  std::string path = SaveProfile(job);

  Outcome preview = Run({"--dry-run", path});
  EXPECT_EQ(preview.status, 3);
  EXPECT_EQ(tree.names(), (std::set<std::string>{"1bb.txt", "2bb.txt"}));
  Outcome run = Run({path});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(preview.out, run.out);
  EXPECT_EQ(tree.names(), (std::set<std::string>{"bb.txt", "2bb.txt"}));
}

TEST_F(BatchProgram, AFailedAttributeChangeGivesStatusThreeInTheRunAndTheDryRun) {
  tree.createFile("file.txt");
  std::error_code error;  // a link's own flags are fixed
  // The target is relative to the link's own folder, so it means the file.txt beside it. The
  // overload with an error code does not throw where links cannot be made, and the test is skipped
  // instead.
  std::filesystem::create_symlink("file.txt", FsPath(tree / "link.txt"), error);
  if (error || !tree.exists("link.txt")) {
    GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  }
  // The reason is the platform's own; the run must report it, changing nothing.
  const std::string reason =
      platform::SystemFileServices().SetAttributes(tree.path(), "link.txt", 2).reason;
  Profile job;
  job.texts[profile::kPattern] = tree / "*.txt";
  job.flags[profile::kAcceptAny] = true;
  job.flags[profile::kSetHidden] = true;
  std::string path = SaveProfile(job);

  Outcome preview = Run({"--dry-run", path});
  Outcome run = Run({path});
  EXPECT_EQ(preview.status, 3);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(preview.out, run.out);
  EXPECT_EQ(run.out, tree / "file.txt  renamed to file.txt\n" +
                         tree / "link.txt  renamed to link.txt (attributes not changed: " + reason +
                         ")\n");
  // The file did get the flag: a second run lists it as hidden.
  EXPECT_EQ(Run({path}).out,
            tree / "file.txt (hidden file) renamed to file.txt\n" +
                tree / "link.txt  renamed to link.txt (attributes not changed: " + reason + ")\n");
}

TEST_F(BatchProgram, PatternOptionReplacesTheProfilesAndNoMatchGivesStatusOne) {
  tree.createFile("a.txt");
  tree.createFile("b.log");
  std::string path = SaveProfile(PrefixJob("*.txt"));

  // Nothing done says why, on standard error alone, for the run and the dry run alike.
  const std::string sep(1, platform::PathSeparator());
  // Each pair is a pattern and the message it must give. The last one uses a file as if it were a
  // folder and is reported in the same way as a folder that does not exist.
  const std::pair<std::string, std::string> nothing[] = {
      {tree / "*.xyz", "no entry matches " + tree / "*.xyz"},
      {tree / "missing" + sep + "*.txt", "no such folder: " + tree / "missing" + sep},
      {tree / "a.txt" + sep + "*", "no such folder: " + tree / "a.txt" + sep},
  };
  for (const auto& [pattern, message] : nothing) {
    // "--jobs=1" fills the place of "--dry-run" so that the same argument list also makes a real
    // run.
    for (const char* dryRun : {"--dry-run", "--jobs=1"}) {
      SCOPED_TRACE(pattern + " " + dryRun);
      const Outcome none = Run({"--pattern", pattern, dryRun, path});
      EXPECT_EQ(none.status, 1);
      EXPECT_EQ(none.out, "");
      // Only the end is compared, because a dry run may print its own notice before this message.
      EXPECT_TRUE(none.err.ends_with("quindova-batch: " + message + "\n")) << none.err;
    }
  }

  // The option is given here as one argument with "=", above as two. Letter case 1 is upper case
  // and covers the added prefix too: b.log becomes X_B.LOG, not x_B.LOG.
  Outcome logs = Run({"--pattern=" + tree / "*.log", "--case", "1", path});
  EXPECT_EQ(logs.status, 0);
  EXPECT_EQ(logs.out, tree / "b.log  renamed to X_B.LOG\n");
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a.txt", "X_B.LOG"}));
}

TEST_F(BatchProgram, UsageAndProfileErrorsGiveStatusTwoAndTouchNothing) {
  tree.createFile("a.txt");
  std::string good = SaveProfile(PrefixJob("*.txt"));
  std::string shortFile = scratch.createFile("short.profile", std::string(17, '\0'));
  // What a profile's bytes are not: junk, a flag byte that is no tick, a count that is no
  // number, a last text without its end.
  std::string junk = scratch.createFile("junk.profile", "d\x04\xFD\xF3" + std::string(3996, 'j'));
  std::string tickTwo = profile::EncodeProfile(PrefixJob("*.txt"));
  // Flags lie at the start of the encoded profile, so the flag's index is also its byte offset.
  // The messages count bytes from 1, which is why the junk file's leading 'd', code 100, is
  // reported as flag byte 1.
  tickTwo[profile::kModifyName] = '\2';
  std::string badFlag = scratch.createFile("tick-two.profile", tickTwo);
  std::string countText = profile::EncodeProfile(PrefixJob("*.txt"));
  // The last five bytes are '0', end, end, '0', end. Five back from the end is therefore the digit
  // of text 5, and the 'x' leaves the length and the other texts as they were.
  countText[countText.size() - 5] = 'x';  // texts 5 to 7 end "0\0" "\0" "0\0"
  std::string badCount = scratch.createFile("count.profile", countText);
  // Only a byte was replaced in countText, so its size is also that of a fresh encoding; one less
  // drops the final zero byte that ends text 7.
  std::string unended = scratch.createFile(
      "unended.profile",
      profile::EncodeProfile(PrefixJob("*.txt")).substr(0, countText.size() - 1));
  // An empty pattern can be saved without an error; it is the run that refuses it.
  Profile noPattern = PrefixJob("*.txt");
  noPattern.texts[profile::kPattern] = "";
  std::string empty = SaveProfile(noPattern, "empty-pattern.profile");
  const auto before = Snapshot(tree.path());

  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "quindova-batch: no profile or run options given (see --help)\n"},
      {{"--shout", good}, "quindova-batch: unknown option --shout (see --help)\n"},
      {{"--case", "7", good},
       "quindova-batch: --case takes none, upper, lower, title or a number from -1 to 3, not "
       "\"7\" (see --help)\n"},
      {{good, good},
       "quindova-batch: more than one profile given (\"" + good + "\", \"" + good +
           "\") (see --help)\n"},
      {{scratch / "missing.profile"},
       "quindova-batch: cannot read the profile \"" + scratch / "missing.profile" +
           "\": no such file\n"},
      {{shortFile},
       "quindova-batch: not a profile: " + shortFile +
           " (17 bytes, shorter than the smallest profile (25 bytes))\n"},
      {{junk}, "quindova-batch: not a profile: " + junk + " (flag byte 1 is 100, not 0 or 1)\n"},
      {{badFlag},
       "quindova-batch: not a profile: " + badFlag + " (flag byte 11 is 2, not 0 or 1)\n"},
      {{badCount},
       "quindova-batch: not a profile: " + badCount +
           " (the cut-first count (text 5) holds a character that is not a digit)\n"},
      {{unended},
       "quindova-batch: not a profile: " + unended + " (text 7 runs past the end of the file)\n"},
      {{empty}, "quindova-batch: the pattern is empty; give one with --pattern\n"},
  };
  // The cases share one tree, and a single snapshot after the loop is enough to show that none of
  // them changed it.
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, message);
  }
  EXPECT_EQ(Snapshot(tree.path()), before);
}

TEST_F(BatchProgram, HelpAndVersion) {
  Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quindova-batch 1.93\n");

  Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* section : {"NAME", "SYNOPSIS", "JOURNAL AND UNDO", "OPTIONS", "EXIT STATUS"}) {
    // A heading has to fill a line of its own. The newline put before the text lets a heading on
    // the very first line match as well.
    EXPECT_NE(("\n" + help.out).find(std::string("\n") + section + "\n"), std::string::npos)
        << section;
  }
  EXPECT_EQ(help.err, "");
  // The examples are written for the system the program runs on, every one filled in.
  const bool windows = platform::PathSeparator() == '\\';
  EXPECT_NE(help.out.find(windows ? R"(C:\Users\me\Pictures\*.jpg)" : "/home/me/photos/*.jpg"),
            std::string::npos);
  // The other system's notation must be absent, so a help text that carried both sets of examples
  // would fail here.
  EXPECT_EQ(help.out.find(windows ? "~/jobs" : "%USERPROFILE%"), std::string::npos);
  EXPECT_EQ(help.out.find('{'), std::string::npos);
}

TEST_F(BatchProgram, FullOutputIsReportedAsAFailure) {
  tree.createFile("a.txt");
  std::string path = SaveProfile(PrefixJob("*.txt"));
  // /dev/full refuses every write, as a full medium would. (Wine reaches it as well.)
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // With an output path given, Run does not read standard output back and `out` stays empty, so
  // the checks rest on the status and standard error.
  Outcome outcome = Run({path}, "/dev/full");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.err,
            "quindova-batch: cannot write the log: No space left on device; `quindova-batch "
            "--undo` takes the run back\n");
}

}  // namespace
}  // namespace quindova::cli
