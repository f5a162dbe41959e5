/*
 * Checks how ParseArguments turns a command line into a BatchArguments or an error text, and how
 * QuotedFor quotes a path for a shell. Table rows are traced or printed, so a failure names its
 * row. What a run option gives the profile lands in `edits`, whose flags and texts are optionals:
 * an unset one leaves the profile's field as it is, which a false flag does not. Refusals are
 * compared word for word, so rewording a message means changing its row here.
 */
#include "cli/Arguments.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/BatchProgram.h"

namespace quindova::cli {
namespace {

using Action = BatchArguments::Action;

TEST(BatchArguments, AcceptedCommandLines) {
  // `profile` and `pattern` are optionals so that a row can say that none was given. `caseMode` is
  // -1 both when --case is absent and when -1 is given outright.
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> profile;
    std::optional<std::string> pattern;
    int caseMode;
    bool dryRun;
  };
  // An option that needs a value takes the next argument even when that looks like an option: in
  // --pattern --dry-run j the pattern is "--dry-run", no dry run is asked for and j is the
  // profile. After -- an argument is a profile whatever it starts with, and a lone - is one too.
  // Help wins over --version and leaves the profile unset.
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
      {{"--pattern", "/d/*.jpg", "--case", "lower"},
       Action::kRun,
       std::nullopt,
       "/d/*.jpg",
       2,
       false},
      {{"--case", "upper", "j"}, Action::kRun, "j", std::nullopt, 1, false},
      {{"--case", "title", "j"}, Action::kRun, "j", std::nullopt, 3, false},
      {{"--case=none", "j"}, Action::kRun, "j", std::nullopt, 0, false},
      {{"--pattern", "/d/*", "--save-profile", "out.profile"},
       Action::kSaveProfile,
       std::nullopt,
       "/d/*",
       -1,
       false},
      {{"--version"}, Action::kVersion, std::nullopt, std::nullopt, -1, false},
      {{"--help", "j"}, Action::kHelp, std::nullopt, std::nullopt, -1, false},
      {{"--version", "-h"}, Action::kHelp, std::nullopt, std::nullopt, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    BatchArguments parsed;
    std::string error;
    // A refused row ends the whole test, since the values below would mean nothing; a mismatch
    // further down lets the later rows go on.
    ASSERT_TRUE(ParseArguments(c.args, parsed, error)) << error;
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.profilePath, c.profile);
    EXPECT_EQ(parsed.edits.texts[profile::kPattern], c.pattern);
    EXPECT_EQ(parsed.caseMode, c.caseMode);
    EXPECT_EQ(parsed.dryRun, c.dryRun);
  }
}

// Each run option and the fields of the profile it sets; every other field stays as the
// profile has it. Name options tick Modify name, attribute options Modify attributes.
TEST(BatchArguments, EachRunOptionSetsItsFieldsOfTheProfile) {
  using namespace profile;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<Flag, bool>> flags;
    std::vector<std::pair<Text, std::string>> texts;
  };
  // A count is kept as text but rewritten as a plain number, so 007 becomes "7". --case lower
  // ticks Modify name while --case 0 ticks nothing, and neither puts the mode itself in the edits.
  // When an option is repeated the last value wins: --prefix a_ --prefix b_ leaves "b_".
  const Case cases[] = {
      {{"--pattern", "/d/*.*"}, {}, {{kPattern, "/d/*.*"}}},
      {{"--prefix", "2024_"}, {{kModifyName, true}, {kAddPrefix, true}}, {{kPrefix, "2024_"}}},
      {{"--suffix=_x"}, {{kModifyName, true}, {kAddSuffix, true}}, {{kSuffix, "_x"}}},
      {{"--postfix", ""}, {{kModifyName, true}, {kAddPostfix, true}}, {{kPostfix, ""}}},
      {{"--remove-postfix"}, {{kModifyName, true}, {kRemovePostfix, true}}, {}},
      {{"--cut-first", "007"}, {{kModifyName, true}, {kCutFirst, true}}, {{kCutFirstCount, "7"}}},
      {{"--cut-last", "0"}, {{kModifyName, true}, {kCutLast, true}}, {{kCutLastCount, "0"}}},
      {{"--remove", "IMG_"},
       {{kModifyName, true}, {kRemoveFromName, true}},
       {{kRemoveText, "IMG_"}}},
      {{"--case", "lower"}, {{kModifyName, true}}, {}},
      {{"--case", "0"}, {}, {}},
      {{"--modify-name"}, {{kModifyName, true}}, {}},
      {{"--modify-attributes"}, {{kModifyAttributes, true}}, {}},
      {{"--prefix", "a_", "--prefix", "b_"},
       {{kModifyName, true}, {kAddPrefix, true}},
       {{kPrefix, "b_"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    BatchArguments parsed;
    std::string error;
    ASSERT_TRUE(ParseArguments(c.args, parsed, error)) << error;
    // Starting from empty edits and comparing all flags and texts at once also catches an option
    // that sets a field its row does not list.
    ProfileEdits expected;
    for (const auto& [flag, ticked] : c.flags) expected.flags[flag] = ticked;
    for (const auto& [text, value] : c.texts) expected.texts[text] = value;
    EXPECT_EQ(parsed.edits.flags, expected.flags);
    EXPECT_EQ(parsed.edits.texts, expected.texts);
  }
}

// --accept and --set: words or attrib's letters; without signs the whole set, with signs
// changes to the profile's.
TEST(BatchArguments, AcceptAndSetReadWordsLettersAndSigns) {
  using namespace profile;
  constexpr std::optional<bool> keep = std::nullopt;
  struct Case {
    std::vector<std::string> args;
    // hidden, system, read only, archive, any of Accepted; then hidden, system, read only,
    // archive of Desired.
    std::array<std::optional<bool>, 9> flags;
  };
  // An unsigned list fixes every flag of its group: --accept HA makes hidden and archive true and
  // the other three false. With signs only the named flags change, and a sign holds for the
  // letters after it, so -HS clears hidden and system and leaves the rest alone. Options build on
  // each other from left to right: --set H gives true, false, false, false, then --set +S turns
  // system on.
  const Case cases[] = {
      {{"--accept", "any"}, {false, false, false, false, true, keep, keep, keep, keep}},
      {{"--accept", "hidden,archive"}, {true, false, false, true, false, keep, keep, keep, keep}},
      {{"--accept", "HA"}, {true, false, false, true, false, keep, keep, keep, keep}},
      {{"--accept", "ha"}, {true, false, false, true, false, keep, keep, keep, keep}},
      {{"--accept", "Read-Only,s"}, {false, true, true, false, false, keep, keep, keep, keep}},
      {{"--accept", "readonly"}, {false, false, true, false, false, keep, keep, keep, keep}},
      {{"--accept", "none"}, {false, false, false, false, false, keep, keep, keep, keep}},
      {{"--accept", "+H"}, {true, keep, keep, keep, keep, keep, keep, keep, keep}},
      {{"--accept", "+H-any"}, {true, keep, keep, keep, false, keep, keep, keep, keep}},
      {{"--set", "RA"}, {keep, keep, keep, keep, keep, false, false, true, true}},
      {{"--set", "read-only,archive"}, {keep, keep, keep, keep, keep, false, false, true, true}},
      {{"--set", "+A-R"}, {keep, keep, keep, keep, keep, keep, keep, false, true}},
      {{"--set", "+archive,-read-only"}, {keep, keep, keep, keep, keep, keep, keep, false, true}},
      {{"--set", "-HS"}, {keep, keep, keep, keep, keep, false, false, keep, keep}},
      {{"--set", "none"}, {keep, keep, keep, keep, keep, false, false, false, false}},
      {{"--accept", "any", "--set", "H", "--set", "+S"},
       {false, false, false, false, true, true, true, false, false}},
  };
  // Column i of a row belongs to order[i], so this order and that of the rows must change
  // together.
  const Flag order[9] = {kAcceptHidden, kAcceptSystem, kAcceptReadOnly, kAcceptArchive, kAcceptAny,
                         kSetHidden,    kSetSystem,    kSetReadOnly,    kSetArchive};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    BatchArguments parsed;
    std::string error;
    ASSERT_TRUE(ParseArguments(c.args, parsed, error)) << error;
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(parsed.edits.flags[order[i]], c.flags[i]) << i;
    // Either option ticks Modify attributes, even with none, which only turns flags off. Modify
    // name must stay unset rather than become false.
    EXPECT_EQ(parsed.edits.flags[kModifyAttributes], true);
    EXPECT_EQ(parsed.edits.flags[kModifyName], std::nullopt);
  }
}

TEST(BatchArguments, EditsReplaceOnlyTheFieldsTheyGive) {
  profile::Profile base;
  base.flags[profile::kAddSuffix] = true;
  base.texts[profile::kSuffix] = "_old";
  base.texts[profile::kPattern] = "/old/*.*";
  BatchArguments parsed;
  std::string error;
  ASSERT_TRUE(ParseArguments({"--pattern", "/new/*.jpg", "--prefix", "p_", "j"}, parsed, error));
  // Copied from the base, so the comparison also requires that the suffix tick and "_old", which
  // no argument mentions, come through unchanged. The option --prefix brings the tick of Modify
  // name along with its own.
  profile::Profile expected = base;
  expected.texts[profile::kPattern] = "/new/*.jpg";
  expected.flags[profile::kModifyName] = true;
  expected.flags[profile::kAddPrefix] = true;
  expected.texts[profile::kPrefix] = "p_";
  EXPECT_EQ(parsed.edits.AppliedTo(base), expected);
  EXPECT_TRUE(BatchArguments{}.edits.empty());
  EXPECT_FALSE(parsed.edits.empty());
}

TEST(BatchArguments, UsageErrorsNameTheProblem) {
  // Limits are tried just outside: 2147483648 is one more than the largest 32-bit signed integer,
  // and 0 and 65 lie either side of what --jobs takes. A value starting with a dash is still read
  // as the value, so --cut-first -1 is refused for its range and not as an unknown option. Words
  // for --case must be in lower case, though attribute letters may be in either. The word any
  // suits --accept but not --set.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no profile or run options given"},
      {{"--dry-run"}, "no profile or run options given"},
      {{"a", "b"}, "more than one profile given (\"a\", \"b\")"},
      {{"--frobnicate", "j"}, "unknown option --frobnicate"},
      {{"-x", "j"}, "unknown option -x"},
      {{"j", "--pattern"}, "option --pattern needs a value"},
      {{"--dry-run=yes", "j"}, "option --dry-run takes no value"},
      {{"--remove-postfix=yes", "j"}, "option --remove-postfix takes no value"},
      {{"--case", "4", "j"},
       "--case takes none, upper, lower, title or a number from -1 to 3, not \"4\""},
      {{"--case", "-2", "j"},
       "--case takes none, upper, lower, title or a number from -1 to 3, not \"-2\""},
      {{"--case", "1x", "j"},
       "--case takes none, upper, lower, title or a number from -1 to 3, not \"1x\""},
      {{"--case=", "j"},
       "--case takes none, upper, lower, title or a number from -1 to 3, not \"\""},
      {{"--case", "Upper", "j"},
       "--case takes none, upper, lower, title or a number from -1 to 3, not \"Upper\""},
      {{"--cut-first", "-1"},
       "--cut-first takes a number of characters from 0 to 2147483647, not \"-1\""},
      {{"--cut-last", "0x1F"},
       "--cut-last takes a number of characters from 0 to 2147483647, not \"0x1F\""},
      {{"--cut-last", ""},
       "--cut-last takes a number of characters from 0 to 2147483647, not \"\""},
      {{"--cut-first", "2147483648"},
       "--cut-first takes a number of characters from 0 to 2147483647, not \"2147483648\""},
      {{"--accept", "hidden,"},
       "--accept takes flags such as hidden,archive, HA, +H-A, any or none, not \"hidden,\""},
      {{"--accept", ""},
       "--accept takes flags such as hidden,archive, HA, +H-A, any or none, not \"\""},
      {{"--accept", "hiden"},
       "--accept takes flags such as hidden,archive, HA, +H-A, any or none, not \"hiden\""},
      {{"--accept", "any,none"},
       "--accept takes flags such as hidden,archive, HA, +H-A, any or none, not \"any,none\""},
      {{"--accept", "+"},
       "--accept takes flags such as hidden,archive, HA, +H-A, any or none, not \"+\""},
      {{"--set", "any"},
       "--set takes flags such as read-only,archive, RA, +A-R or none, not \"any\""},
      {{"--set", "RX"},
       "--set takes flags such as read-only,archive, RA, +A-R or none, not \"RX\""},
      {{"--set", "R+A"},
       "--set takes either a whole set of flags (RA) or changes to them (+A-R), not both: \"R+A\""},
      {{"--jobs", "0", "j"}, "--jobs takes a number from 1 to 64, not \"0\""},
      {{"--jobs=65", "j"}, "--jobs takes a number from 1 to 64, not \"65\""},
      {{"--jobs", "two", "j"}, "--jobs takes a number from 1 to 64, not \"two\""},
      {{"--undo", "--jobs", "2"}, "--undo takes no --jobs: it takes back what the journal holds"},
      {{"--save-profile", "p", "--dry-run"},
       "--save-profile runs nothing; --dry-run makes no sense with it"},
      {{"--save-profile", "p", "--no-journal"},
       "--save-profile runs nothing; --no-journal makes no sense with it"},
      {{"--save-profile", "p", "--case", "upper"},
       "a profile does not keep the letter case; give --case when the profile runs"},
      {{"--save-profile="}, "--save-profile needs a file name"},
      {{"--save-profile", "p", "a", "b"}, "more than one profile given (\"a\", \"b\")"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    BatchArguments parsed;
    // A mark set beforehand, to show that a refused command line leaves the caller's profile path
    // alone.
    parsed.profilePath = "untouched";
    std::string error;
    EXPECT_FALSE(ParseArguments(args, parsed, error));
    EXPECT_EQ(error, message);
    EXPECT_EQ(parsed.profilePath, "untouched");
  }
}

// One object serves all three parses, so a later count must replace the earlier one. Leaving
// --jobs out gives no count at all, which differs from a given 1.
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
  // With --undo a bare argument names a journal, not a profile, and it may stand before the
  // option.
  ASSERT_TRUE(ParseArguments({"r.journal", "--undo", "--no-journal"}, parsed, error)) << error;
  EXPECT_EQ(parsed.action, Action::kUndo);
  EXPECT_EQ(parsed.journalToUndo, "r.journal");
  EXPECT_TRUE(parsed.noJournal);
  // The object still holds the undo parsed above, so this parse has to set the action back to a
  // run. Without --undo the bare argument is a profile again.
  ASSERT_TRUE(ParseArguments({"--journal=j", "p"}, parsed, error)) << error;
  EXPECT_EQ(parsed.action, Action::kRun);
  EXPECT_EQ(parsed.journalFile, "j");
  EXPECT_EQ(parsed.profilePath, "p");

  // An undo works from the journal, so options that shape or preview a run are refused with it,
  // whereas --no-journal was accepted above. Two bare arguments are reported as two journals here,
  // not as two profiles.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--journal", "j", "--no-journal", "p"}, "--journal and --no-journal exclude each other"},
      {{"--journal=", "p"}, "--journal needs a file name"},
      {{"--undo", "--pattern", "x"},
       "--undo takes no --pattern: it takes back what the journal holds"},
      {{"--undo", "--dry-run"}, "--undo takes no --dry-run: it takes back what the journal holds"},
      {{"--undo", "--accept", "any"},
       "--undo takes no --accept: it takes back what the journal holds"},
      {{"--undo", "--save-profile", "p"},
       "--undo takes no --save-profile: it takes back what the journal holds"},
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
  // The same path can need quotes in one shell and none in the other: the backslashes of
  // C:\runs\a.journal are plain to cmd.exe but call for quotes in a POSIX shell. A single quote
  // cannot stand inside single quotes, so it's becomes it'\''s there: close the quotes, write an
  // escaped quote, open them again. Inside the double quotes of cmd.exe it stays as it is.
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
