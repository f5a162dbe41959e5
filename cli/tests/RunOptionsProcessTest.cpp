// quindova-batch's run options as a process: a run given by options is the run of the
// profile that holds the same settings, line for line, journal for journal and in the tree
// it leaves; --save-profile writes that profile, and the window loads it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/tests/JournalFixture.h"
#include "form/Controls.h"
#include "form/tests/FormFixture.h"
#include "platform/FileServices.h"
#include "profile/Profile.h"
#include "testsupport/TreePlatform.h"

namespace quindova::cli {
namespace {

using namespace profile;

// Every entry below `folder` (relative to `root`): its attribute word as the platform lists
// it, and its contents, or "/" for a folder.
void ReadState(const std::string& root, const std::string& folder,
               std::map<std::string, std::string>& state) {
  platform::FileServices& files = platform::SystemFileServices();
  for (const platform::ListedEntry& entry : files.ListFolder(folder, "*")) {
    if (entry.name == "." || entry.name == "..") continue;
    const std::string path = folder + entry.name;
    const bool isFolder =
        std::filesystem::is_directory(std::filesystem::symlink_status(testsupport::FsPath(path)));
    state[path.substr(root.size())] =
        std::to_string(entry.attributes) + (isFolder ? "/" : "=" + ReadFile(path));
    if (isFolder) ReadState(root, path + platform::PathSeparator(), state);
  }
}

std::map<std::string, std::string> TreeState(const std::string& root) {
  std::map<std::string, std::string> state;
  ReadState(root, root, state);
  return state;
}

// A journal line's fields.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
  return line;
}

// A journal's text with what differs between two runs of the same changes masked: the
// header's start time and each folder record's listing time, with their checksums.
std::string WithoutTimes(const std::string& journal) {
  std::string masked;
  for (const std::string& line : Lines(journal)) {
    std::vector<std::string> fields = Fields(line);
    if (masked.empty()) {
      EXPECT_EQ(fields.size(), 8u) << line;
      if (fields.size() == 8) {
        fields[3] = "STARTED";
        fields[7] = "CRC";
      }
    } else if (fields[0] == "D" && fields.size() == 5) {
      fields[3] = "LISTED";
      fields[4] = "CRC";
    }
    masked += Joined(fields) + "\n";
  }
  return masked;
}

class OptionsRun : public Journaled {
 protected:
  // The tree every setup starts from, in the folder `name`: files that match *.jpg and
  // others, a hidden one, a matching subfolder (renamed by name jobs, so not walked) and a
  // plain one.
  std::string MakeTree(const std::string& name) {
    const std::string root = tree.createDir(name) + platform::PathSeparator();
    tree.createFile(name + "/IMG_0001.JPG", "a");
    tree.createFile(name + "/IMG_0002.jpg", "b");
    tree.createFile(name + "/notes.txt", "n");
    tree.createFile(name + "/.hidden.jpg", "h");
    tree.createDir(name + "/Album.jpg");
    tree.createFile(name + "/Album.jpg/IMG_0003.jpg", "c");
    tree.createDir(name + "/plain");
    tree.createFile(name + "/plain/IMG_0004.jpg", "d");
    return root;
  }
};

// Runs that the options make and runs of the profile that holds the same settings: the same
// lines, status, messages, journal (but for its start time) and tree. Between the two, the
// first run is undone, so that both meet the very same files.
TEST_F(OptionsRun, OptionsRunExactlyAsTheProfileThatHoldsThem) {
  struct Setup {
    const char* what;
    std::vector<std::string> options;  // after --pattern FOLDER/MASK
    std::string mask;
    Profile equivalent;                 // without its pattern
    std::vector<std::string> caseArgs;  // for the profile's run: profiles keep no case
    std::optional<Profile> base;        // a profile the options are given over
  };
  auto with = [](std::vector<std::pair<Flag, bool>> flags,
                 std::vector<std::pair<Text, std::string>> texts) {
    Profile p;
    for (const auto& [flag, ticked] : flags) p.flags[flag] = ticked;
    for (const auto& [text, value] : texts) p.texts[text] = value;
    return p;
  };
  Profile base = with({{kModifyName, true},
                       {kAddPrefix, true},
                       {kModifyAttributes, true},
                       {kAcceptAny, true},
                       {kSetArchive, true}},
                      {{kPrefix, "old_"}});
  const Setup setups[] = {
      {"prefix and lower case",
       {"--prefix", "2024_", "--case", "lower"},
       "*.jpg",
       with({{kModifyName, true}, {kAddPrefix, true}}, {{kPrefix, "2024_"}}),
       {"--case", "2"},
       std::nullopt},
      {"remove, suffix, no extension, postfix",
       {"--remove", "IMG_", "--suffix", "_x", "--remove-postfix", "--postfix", "txt"},
       "*",
       with({{kModifyName, true},
             {kRemoveFromName, true},
             {kAddSuffix, true},
             {kRemovePostfix, true},
             {kAddPostfix, true}},
            {{kRemoveText, "IMG_"}, {kSuffix, "_x"}, {kPostfix, "txt"}}),
       {},
       std::nullopt},
      {"cuts and title case",
       {"--cut-first", "2", "--cut-last", "3", "--case", "title"},
       "*.*",
       with({{kModifyName, true}, {kCutFirst, true}, {kCutLast, true}},
            {{kCutFirstCount, "2"}, {kCutLastCount, "3"}}),
       {"--case", "3"},
       std::nullopt},
      {"every entry hidden",
       {"--accept", "any", "--set", "+H"},
       "*",
       with({{kModifyAttributes, true}, {kAcceptAny, true}, {kSetHidden, true}}, {}),
       {},
       std::nullopt},
      {"hidden entries read only and archive",
       {"--accept", "hidden", "--set", "RA"},
       "*",
       with({{kModifyAttributes, true},
             {kAcceptHidden, true},
             {kSetReadOnly, true},
             {kSetArchive, true}},
            {}),
       {},
       std::nullopt},
      {"options over a profile",
       {"--prefix", "new_", "--set", "+H"},
       "*.jpg",
       with({{kModifyName, true},
             {kAddPrefix, true},
             {kModifyAttributes, true},
             {kAcceptAny, true},
             {kSetArchive, true},
             {kSetHidden, true}},
            {{kPrefix, "new_"}}),
       {},
       base},
  };
  int number = 0;
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.what);
    const std::string name = "setup" + std::to_string(++number);
    // Wine keeps archive on every file, so a run's flags without it cannot be undone there.
    const Profile& p = setup.equivalent;
    const bool changesFlags = p.flags[kAcceptAny] || p.flags[kAcceptHidden] ||
                              p.flags[kAcceptSystem] || p.flags[kAcceptReadOnly] ||
                              p.flags[kAcceptArchive];
    if (changesFlags && testsupport::RunningUnderWine()) continue;
    const std::string root = MakeTree(name);
    const std::string pattern = root + setup.mask;
    const auto before = TreeState(root);

    std::vector<std::string> byOptions = {"--pattern", pattern};
    byOptions.insert(byOptions.end(), setup.options.begin(), setup.options.end());
    if (setup.base) {
      Profile over = *setup.base;
      over.texts[kPattern] = root + "other/*.*";  // replaced by --pattern
      const std::string overPath = scratch / (name + "-base.profile");
      ASSERT_TRUE(SaveProfileFile(overPath, over).ok());
      byOptions.push_back(overPath);
    }
    const std::string journalA = scratch / (name + "-a.journal");
    byOptions.insert(byOptions.end(), {"--journal", journalA});
    const Outcome a = Run(byOptions);
    const auto afterA = TreeState(root);
    EXPECT_NE(afterA, before) << a.out << a.err;

    const Outcome undo = Run({"--undo", "--no-journal", journalA});
    EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
    ASSERT_EQ(TreeState(root), before) << undo.out;

    Profile equivalent = setup.equivalent;
    equivalent.texts[kPattern] = pattern;
    const std::string profilePath = scratch / (name + ".profile");
    ASSERT_TRUE(SaveProfileFile(profilePath, equivalent).ok());
    const std::string journalB = scratch / (name + "-b.journal");
    std::vector<std::string> byProfile = {profilePath, "--journal", journalB};
    byProfile.insert(byProfile.end(), setup.caseArgs.begin(), setup.caseArgs.end());
    const Outcome b = Run(byProfile);

    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_FALSE(a.out.empty());
    EXPECT_EQ(TreeState(root), afterA);
    const std::string journalTextA = ReadFile(journalA);
    EXPECT_NE(journalTextA.find('\n'), std::string::npos) << journalTextA;
    EXPECT_EQ(WithoutTimes(journalTextA), WithoutTimes(ReadFile(journalB)));
  }
}

// The boxes and fields of the window in the order of a profile's flags and texts.
const std::vector<int> kProfileBoxes = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                        10, 12, 13, 14, 15, 16, 17, 18, 19};

// --save-profile writes the profile the options make, which the window loads with exactly
// those ticks and texts, and saves again byte for byte; nothing runs.
TEST_F(OptionsRun, SavedProfilesLoadInTheWindowWithTheControlsTheOptionsSet) {
  tree.createFile("a.jpg");
  Profile base;
  base.texts[kPattern] = tree / "*.txt";
  base.flags[kModifyName] = true;
  base.flags[kAddSuffix] = true;
  base.texts[kSuffix] = "_s";
  const std::string basePath = scratch / "base.profile";
  ASSERT_TRUE(SaveProfileFile(basePath, base).ok());

  struct Case {
    std::vector<std::string> args;
    Profile expected;
  };
  Profile everything;
  everything.texts = {tree / "*.jpg", "p_", "_s", "bak", "3", "IMG_", "12"};
  for (Flag flag : {kModifyName, kAddPrefix, kAddSuffix, kAddPostfix, kRemovePostfix, kCutFirst,
                    kRemoveFromName, kCutLast, kModifyAttributes, kAcceptHidden, kAcceptArchive,
                    kSetReadOnly, kSetArchive}) {
    everything.flags[flag] = true;
  }
  Profile over = base;
  over.texts[kPattern] = tree / "*.jpg";
  over.flags[kAddPrefix] = true;
  over.texts[kPrefix] = "x_";
  over.flags[kModifyAttributes] = true;
  over.flags[kAcceptAny] = true;
  Profile nothing;
  const Case cases[] = {
      {{"--pattern", tree / "*.jpg", "--prefix", "p_", "--suffix", "_s", "--postfix", "bak",
        "--remove-postfix", "--cut-first", "3", "--remove", "IMG_", "--cut-last", "012", "--accept",
        "hidden,archive", "--set", "+R+A"},
       everything},
      {{basePath, "--pattern", tree / "*.jpg", "--prefix", "x_", "--accept", "any"}, over},
      {{"--case", "none"}, nothing},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const std::string saved = scratch / ("saved" + std::to_string(++number) + ".profile");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--save-profile", saved});
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadFile(saved), EncodeProfile(c.expected));
    EXPECT_EQ(tree.names(), std::set<std::string>{"a.jpg"});  // nothing ran

    form::testing::Window window;
    window.form.LoadProfileFrom(saved);
    EXPECT_EQ(window.dialogs.failures, std::vector<std::string>{});
    for (std::size_t i = 0; i < kFlagCount; ++i) {
      const form::Control box = form::CheckBoxNumber(kProfileBoxes[i]);
      EXPECT_EQ(window.form.Ticked(box), c.expected.flags[i]) << form::NameOf(box);
    }
    for (std::size_t i = 0; i < kTextCount; ++i) {
      const form::Control edit = form::EditNumber(static_cast<int>(i) + 1);
      EXPECT_EQ(window.form.Text(edit), c.expected.texts[i]) << form::NameOf(edit);
    }
    const std::string again = scratch / "again.profile";
    window.dialogs.answers.push_back(again);
    window.form.SaveProfile();
    EXPECT_EQ(ReadFile(again), ReadFile(saved));
  }
}

TEST_F(OptionsRun, RunsWithoutAProfileOrWithOneRefuseWhatCannotWork) {
  tree.createFile("a.jpg");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--pattern", tree / "*.jpg", "--set", "H"},
       "quindova-batch: --set gives its flags to accepted entries only, and none are accepted; "
       "add --accept (--accept any for every entry)\n"},
      {{"--prefix", "x_"}, "quindova-batch: the pattern is empty; give one with --pattern\n"},
      {{"--pattern", tree / "*.jpg", "--save-profile", tree / "no such folder/p.profile"},
       "quindova-batch: cannot write the profile \"" + tree / "no such folder/p.profile" + "\": "},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with(message)) << outcome.err;
  }
  EXPECT_EQ(tree.names(), std::set<std::string>{"a.jpg"});
}

}  // namespace
}  // namespace quindova::cli
