#include "cli/Arguments.h"

#include <gtest/gtest.h>

#include "cli/BatchProgram.h"

namespace quindova::cli {
namespace {

using Action = BatchArguments::Action;

TEST(BatchArguments, AcceptedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string profile;
    std::optional<std::string> pattern;
    int caseMode;
    bool dryRun;
  };
  const Case cases[] = {
      {{"job.profile"}, Action::kRun, "job.profile", std::nullopt, -1, false},
      {{"--dry-run", "--case", "3", "--pattern", "/d/*.txt", "j"},
       Action::kRun,
       "j",
       "/d/*.txt",
       3,
       true},
      {{"j", "--case=-1", "--pattern="}, Action::kRun, "j", "", -1, false},
      {{"--pattern", "--dry-run", "j"}, Action::kRun, "j", "--dry-run", -1, false},
      {{"--", "--dry-run"}, Action::kRun, "--dry-run", std::nullopt, -1, false},
      {{"-"}, Action::kRun, "-", std::nullopt, -1, false},
      {{"--version"}, Action::kVersion, "", std::nullopt, -1, false},
      {{"--help", "j"}, Action::kHelp, "", std::nullopt, -1, false},
      {{"--version", "-h"}, Action::kHelp, "", std::nullopt, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    BatchArguments parsed;
    std::string error;
    ASSERT_TRUE(ParseArguments(c.args, parsed, error)) << error;
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.profilePath, c.profile);
    EXPECT_EQ(parsed.pattern, c.pattern);
    EXPECT_EQ(parsed.caseMode, c.caseMode);
    EXPECT_EQ(parsed.dryRun, c.dryRun);
  }
}

TEST(BatchArguments, UsageErrorsNameTheProblem) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no profile given"},
      {{"--dry-run"}, "no profile given"},
      {{"a", "b"}, "more than one profile given (\"a\", \"b\")"},
      {{"--frobnicate", "j"}, "unknown option --frobnicate"},
      {{"-x", "j"}, "unknown option -x"},
      {{"j", "--pattern"}, "option --pattern needs a value"},
      {{"--dry-run=yes", "j"}, "option --dry-run takes no value"},
      {{"--case", "4", "j"}, "--case takes a number from -1 to 3, not \"4\""},
      {{"--case", "-2", "j"}, "--case takes a number from -1 to 3, not \"-2\""},
      {{"--case", "1x", "j"}, "--case takes a number from -1 to 3, not \"1x\""},
      {{"--case=", "j"}, "--case takes a number from -1 to 3, not \"\""},
      {{"--jobs", "0", "j"}, "--jobs takes a number from 1 to 64, not \"0\""},
      {{"--jobs=65", "j"}, "--jobs takes a number from 1 to 64, not \"65\""},
      {{"--jobs", "two", "j"}, "--jobs takes a number from 1 to 64, not \"two\""},
      {{"--undo", "--jobs", "2"}, "--undo takes no --dry-run, --pattern, --case or --jobs"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    BatchArguments parsed;
    parsed.profilePath = "untouched";
    std::string error;
    EXPECT_FALSE(ParseArguments(args, parsed, error));
    EXPECT_EQ(error, message);
    EXPECT_EQ(parsed.profilePath, "untouched");
  }
}

TEST(BatchArguments, JobsAreCountedOnlyWhenGiven) {
  BatchArguments parsed;
  std::string error;
  ASSERT_TRUE(ParseArguments({"j"}, parsed, error)) << error;
  EXPECT_EQ(parsed.jobs, std::nullopt);
  ASSERT_TRUE(ParseArguments({"--jobs", "1", "j"}, parsed, error)) << error;
  EXPECT_EQ(parsed.jobs, 1u);
  ASSERT_TRUE(ParseArguments({"--jobs=64", "j"}, parsed, error)) << error;
  EXPECT_EQ(parsed.jobs, 64u);
}

TEST(BatchArguments, JournalAndUndo) {
  BatchArguments parsed;
  std::string error;
  ASSERT_TRUE(ParseArguments({"--undo"}, parsed, error)) << error;
  EXPECT_EQ(parsed.action, Action::kUndo);
  EXPECT_EQ(parsed.journalToUndo, "");
  ASSERT_TRUE(ParseArguments({"r.journal", "--undo", "--no-journal"}, parsed, error)) << error;
  EXPECT_EQ(parsed.action, Action::kUndo);
  EXPECT_EQ(parsed.journalToUndo, "r.journal");
  EXPECT_TRUE(parsed.noJournal);
  ASSERT_TRUE(ParseArguments({"--journal=j", "p"}, parsed, error)) << error;
  EXPECT_EQ(parsed.action, Action::kRun);
  EXPECT_EQ(parsed.journalFile, "j");
  EXPECT_EQ(parsed.profilePath, "p");

  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--journal", "j", "--no-journal", "p"}, "--journal and --no-journal exclude each other"},
      {{"--journal=", "p"}, "--journal needs a file name"},
      {{"--undo", "--pattern", "x"}, "--undo takes no --dry-run, --pattern, --case or --jobs"},
      {{"--undo", "--dry-run"}, "--undo takes no --dry-run, --pattern, --case or --jobs"},
      {{"--undo", "a", "b"}, "more than one journal given (\"a\", \"b\")"},
      {{"--dry-run", "--journal", "j", "p"},
       "a dry run writes no journal; --journal makes no sense with --dry-run"},
  };
  for (const auto& [args, message] : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_FALSE(ParseArguments(args, parsed, error));
    EXPECT_EQ(error, message);
  }
}

// Paths in the commands that messages suggest, quoted as each shell reads them: cmd.exe
// takes no single quotes, and a POSIX shell would read a backslash as an escape.
TEST(QuotedFor, EachShellReadsThePathAsOneWord) {
  const struct {
    Shell shell;
    std::string text;
    std::string quoted;
  } rows[] = {
      {Shell::kPosix, "/srv/runs/a.journal", "/srv/runs/a.journal"},
      {Shell::kPosix, "/srv/my runs/it's.journal", "'/srv/my runs/it'\\''s.journal'"},
      {Shell::kPosix, "C:\\runs\\a.journal", "'C:\\runs\\a.journal'"},
      {Shell::kCmd, "C:\\runs\\a.journal", "C:\\runs\\a.journal"},
      {Shell::kCmd, "Z:\\my runs\\it's.journal", "\"Z:\\my runs\\it's.journal\""},
      {Shell::kCmd, "C:\\a&b\\(1).journal", "\"C:\\a&b\\(1).journal\""},
  };
  for (const auto& row : rows) EXPECT_EQ(QuotedFor(row.shell, row.text), row.quoted) << row.text;
}

}  // namespace
}  // namespace quindova::cli
