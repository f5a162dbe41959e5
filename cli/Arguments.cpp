/*
 * Turns the command line of the batch tool into one BatchArguments: an action, the paths it works
 * on, and a set of edits to lay over a profile. ParseArguments walks the arguments once, left to
 * right, handing values to the small parsers above it, which accept a value whole or refuse it.
 * Options that change the run are collected in ProfileEdits, where a flag or text that was not
 * given stays unset, so that AppliedTo can leave the profile's own value in place. Conflicts
 * between options are judged only after the walk, so their order on the command line does not
 * matter for them.
 */
#include "cli/Arguments.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>

namespace quindova::cli {
namespace {

using profile::Flag;

// Matches the words exactly, in lower case, before trying a number. The number must fill the whole
// text: "2" gives 2, while "2x" stops early and "9" is out of range, and both give nullopt.
std::optional<std::int32_t> ParseCaseMode(const std::string& text) {
  static const std::pair<std::string_view, std::int32_t> kWords[] = {
      {"none", 0}, {"upper", 1}, {"lower", 2}, {"title", 3}};
  for (const auto& [word, mode] : kWords) {
    if (text == word) return mode;
  }
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  if (value < -1 || value > 3) return std::nullopt;
  return value;
}

// Reading into an unsigned makes from_chars refuse a minus sign, so "-1" fails instead of wrapping
// to a huge count. Zero is refused too.
std::optional<unsigned> ParseJobs(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  if (value < 1 || value > kMostJobs) return std::nullopt;
  return value;
}

// A cut count as the window's spinners write it: decimal digits, no sign, at most what the
// run reads (a signed 32-bit number). Given back as the spinners would show it ("007" as 7).
std::optional<std::string> ParseCount(const std::string& text) {
  // from_chars would take "-3" for a signed number, so anything but digits is turned away first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // Digits alone can still overflow: "2147483648" is one past the largest value, from_chars
  // reports an error and the count is refused rather than clipped.
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return std::to_string(value);
}

// Splits "--name=value" into its two halves; `value` stays empty without "=".
void SplitOption(const std::string& arg, std::string& name, std::optional<std::string>& value) {
  // Only the first "=" splits, so "--prefix=a=b" gives the value "a=b". "--prefix=" gives an empty
  // value that is present, which differs from no value: the caller then does not take the next
  // argument for it.
  std::size_t equals = arg.find('=');
  if (equals == std::string::npos) {
    name = arg;
    value.reset();
  } else {
    name = arg.substr(0, equals);
    value = arg.substr(equals + 1);
  }
}

// One attribute flag of --accept and --set: its word, attrib's letter for it, and the
// profile's flag under "Accepted" and under "Desired".
struct AttributeFlag {
  std::string_view word;
  char letter;
  Flag accept;
  Flag set;
};

// Both ways of naming a flag are looked up here, and clearing a whole set walks this table as
// well. The letters must stay distinct, or a run of letters such as "ra" would become ambiguous.
// "any" is not in the table and is handled apart.
constexpr AttributeFlag kAttributeFlags[] = {
    {"read-only", 'r', profile::kAcceptReadOnly, profile::kSetReadOnly},
    {"hidden", 'h', profile::kAcceptHidden, profile::kSetHidden},
    {"system", 's', profile::kAcceptSystem, profile::kSetSystem},
    {"archive", 'a', profile::kAcceptArchive, profile::kSetArchive},
};

// ASCII only and independent of the locale, like IsLetter below.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads the FLAGS of --accept (`accepted`) or --set into `edits`: flags by word or by
// attrib's letter, separated by commas or run together (RA); "none"; for --accept also
// "any". Without signs they are the whole set, every other flag of it cleared; with a sign
// before them (+A-R, +hidden,-archive) only the flags named change, + ticked and - cleared.
bool ParseFlags(const std::string& option, const std::string& value, bool accepted,
                ProfileEdits& edits, std::string& error) {
  // Sets the message and returns false, so that each refusal can be written as one return.
  const auto bad = [&] {
    error = option +
            (accepted ? " takes flags such as hidden,archive, HA, +H-A, any or none"
                      : " takes flags such as read-only,archive, RA, +A-R or none") +
            ", not \"" + value + "\"";
    return false;
  };
  // Flags are gathered here and reach `edits` only once the whole value has proved valid, so a
  // refused value leaves `edits` unchanged.
  std::vector<std::pair<Flag, bool>> named;  // each flag named, and whether it is ticked
  bool anySign = false;
  bool anyUnsigned = false;
  bool none = false;
  // A sign holds until the next one, across letters and commas: "+HA" ticks both flags, and
  // "+hidden,system" ticks system too. 0 means that no sign has been seen yet.
  char sign = 0;
  bool flagExpected = true;  // at the start, after a comma and after a sign
  for (std::size_t at = 0; at < value.size();) {
    const char c = value[at];
    if (c == ',' || c == '+' || c == '-') {
      // Refuses a comma with no flag before it (",H", "H,,A", "+,A") and a lone sign at the end. A
      // sign right after a comma passes, as "+hidden,-archive" needs.
      if (flagExpected && (c == ',' || at + 1 == value.size())) return bad();
      if (c != ',') sign = c;
      flagExpected = true;
      ++at;
      continue;
    }
    if (!IsLetter(c)) return bad();
    std::size_t end = at;
    while (end < value.size() && IsLetter(value[end])) ++end;
    std::string word;
    for (std::size_t i = at; i < end; ++i) word += Lower(value[i]);
    // "read-only" holds a dash that is no sign.
    if (word == "read" && value.size() - end >= 5) {
      // The scan for letters stopped at the dash, so the next five characters are compared with
      // "-only" before the dash can be read as a clearing sign.
      std::string rest;
      for (std::size_t i = end; i < end + 5; ++i) rest += Lower(value[i]);
      if (rest == "-only") {
        word = "read-only";
        end += 5;
      }
    }
    if (word == "readonly") word = "read-only";
    (sign ? anySign : anyUnsigned) = true;
    if (word == "none") {
      // Only noted here; whether "none" stands alone can be told only at the end.
      none = true;
    } else if (word == "any") {
      if (!accepted) return bad();
      named.emplace_back(profile::kAcceptAny, sign != '-');
    } else {
      // The whole word is tried first, and only then its letters one by one. "archive" is
      // therefore one flag, while "ra" matches no word and becomes read-only and archive.
      const AttributeFlag* byWord = nullptr;
      for (const AttributeFlag& flag : kAttributeFlags) {
        if (word == flag.word) byWord = &flag;
      }
      if (byWord) {
        named.emplace_back(accepted ? byWord->accept : byWord->set, sign != '-');
      } else {
        for (char letter : word) {
          const AttributeFlag* byLetter = nullptr;
          for (const AttributeFlag& flag : kAttributeFlags) {
            if (letter == flag.letter) byLetter = &flag;
          }
          // One unknown letter refuses the whole value, so a misspelt word does not tick the flags
          // its other letters happen to name.
          if (!byLetter) return bad();
          named.emplace_back(accepted ? byLetter->accept : byLetter->set, sign != '-');
        }
      }
    }
    flagExpected = false;
    at = end;
  }
  // An expected flag that never came means a trailing comma or sign, as in "H," or "A+".
  if (value.empty() || flagExpected) return bad();
  if (anySign && anyUnsigned) {
    error = option + " takes either a whole set of flags (" + (accepted ? "HA" : "RA") +
            ") or changes to them (" + (accepted ? "+H-A" : "+A-R") + "), not both: \"" + value +
            "\"";
    return false;
  }
  // "none" goes with no sign and no other flag: "none,H" and "-none" are refused. Alone it leaves
  // `named` empty, and the clearing below does its work.
  if (none && (anySign || !named.empty())) return bad();
  if (!anySign) {
    // A whole set: every flag of the group not named is cleared.
    for (const AttributeFlag& flag : kAttributeFlags) {
      // Stores an explicit false, not an unset edit, so that it overrides a tick in the profile.
      // With --set RA all four flags become false, then the last loop ticks read-only and archive.
      edits.flags[accepted ? flag.accept : flag.set] = false;
    }
    if (accepted) edits.flags[profile::kAcceptAny] = false;
  }
  // Runs after the clearing, and in the order given, so the last mention of a flag wins: "+A-A"
  // ends up cleared.
  for (const auto& [flag, ticked] : named) edits.flags[flag] = ticked;
  return true;
}

// Must agree with ParseArguments, which dereferences the value of these options without checking.
// An option that reads a value there has to be listed here, because this is what guarantees that
// one is present.
bool TakesValue(const std::string& name) {
  static const std::string_view kWithValue[] = {
      "--pattern", "--case",    "--journal",     "--jobs",      "--prefix",
      "--suffix",  "--postfix", "--remove",      "--cut-first", "--cut-last",
      "--accept",  "--set",     "--save-profile"};
  for (std::string_view option : kWithValue) {
    if (name == option) return true;
  }
  return false;
}

}  // namespace

// Tests whether an edit is present, not what it holds: a flag edited to false or a text edited to
// "" still counts.
bool ProfileEdits::empty() const {
  for (const auto& flag : flags) {
    if (flag) return false;
  }
  for (const auto& text : texts) {
    if (text) return false;
  }
  return true;
}

// Works on its own copy of `base`; where an edit is unset, the value of `base` stays.
profile::Profile ProfileEdits::AppliedTo(profile::Profile base) const {
  for (std::size_t i = 0; i < profile::kFlagCount; ++i) {
    if (flags[i]) base.flags[i] = *flags[i];
  }
  for (std::size_t i = 0; i < profile::kTextCount; ++i) {
    if (texts[i]) base.texts[i] = *texts[i];
  }
  return base;
}

// On failure returns false with the reason in `error` and leaves `parsed` untouched, since
// everything is built in a local result first.
bool ParseArguments(const std::vector<std::string>& args, BatchArguments& parsed,
                    std::string& error) {
  BatchArguments result;
  std::vector<std::string> profiles;
  bool optionsEnded = false;
  bool help = false;
  bool version = false;
  bool undo = false;
  bool save = false;
  std::string firstRunOption;  // the first option given that only a run takes
  // Needed because "--case none" ticks nothing and leaves the edits empty; without it such a
  // command would be refused as giving no run options.
  bool caseGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" count as paths, as does everything after "--", so a file
    // whose name begins with a dash can still be given.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      profiles.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name;
    std::optional<std::string> value;
    SplitOption(arg, name, value);
    const bool takesValue = TakesValue(name);
    if (takesValue && !value) {
      if (i + 1 == args.size()) {
        error = "option " + name + " needs a value";
        return false;
      }
      // Takes the next argument whatever it looks like, which lets "--accept -H" work, and steps
      // over it so that it is not read again as an option.
      value = args[++i];
    }
    if (!takesValue && value) {
      error = "option " + name + " takes no value";
      return false;
    }
    // The options that edit the profile of the run, and those that imply a tick.
    bool runOption = true;
    // Starts true because most run options change the name; those that do not must clear it, or
    // they would tick Modify name as well.
    bool namesStep = true;
    auto& flags = result.edits.flags;
    auto& texts = result.edits.texts;
    if (name == "--pattern") {
      texts[profile::kPattern] = *value;
      namesStep = false;
    } else if (name == "--prefix") {
      flags[profile::kAddPrefix] = true;
      texts[profile::kPrefix] = *value;
    } else if (name == "--suffix") {
      flags[profile::kAddSuffix] = true;
      texts[profile::kSuffix] = *value;
    } else if (name == "--postfix") {
      flags[profile::kAddPostfix] = true;
      texts[profile::kPostfix] = *value;
    } else if (name == "--remove-postfix") {
      flags[profile::kRemovePostfix] = true;
    } else if (name == "--remove") {
      flags[profile::kRemoveFromName] = true;
      texts[profile::kRemoveText] = *value;
    } else if (name == "--cut-first" || name == "--cut-last") {
      const std::optional<std::string> count = ParseCount(*value);
      if (!count) {
        error = name + " takes a number of characters from 0 to " +
                std::to_string(std::numeric_limits<std::int32_t>::max()) + ", not \"" + *value +
                "\"";
        return false;
      }
      const bool first = name == "--cut-first";
      flags[first ? profile::kCutFirst : profile::kCutLast] = true;
      texts[first ? profile::kCutFirstCount : profile::kCutLastCount] = *count;
    } else if (name == "--case") {
      std::optional<std::int32_t> mode = ParseCaseMode(*value);
      if (!mode) {
        error = "--case takes none, upper, lower, title or a number from -1 to 3, not \"" + *value +
                "\"";
        return false;
      }
      result.caseMode = *mode;
      caseGiven = true;
      // No change of case is no name step.
      namesStep = *mode > 0;
    } else if (name == "--modify-name") {
      // the tick itself, below
    } else if (name == "--accept" || name == "--set") {
      if (!ParseFlags(name, *value, name == "--accept", result.edits, error)) return false;
      namesStep = false;
      // Choosing flags implies the attributes step, for --accept as well as --set.
      flags[profile::kModifyAttributes] = true;
    } else if (name == "--modify-attributes") {
      namesStep = false;
      flags[profile::kModifyAttributes] = true;
    } else {
      runOption = false;
    }
    if (runOption) {
      if (namesStep) flags[profile::kModifyName] = true;
      if (firstRunOption.empty()) firstRunOption = name;
      continue;
    }

    if (name == "--help" || name == "-h") {
      help = true;
    } else if (name == "--version") {
      version = true;
    } else if (name == "--undo") {
      undo = true;
    } else if (name == "--save-profile") {
      save = true;
      result.saveProfilePath = *value;
    } else if (name == "--journal") {
      result.journalFile = *value;
    } else if (name == "--no-journal") {
      result.noJournal = true;
    } else if (name == "--dry-run") {
      result.dryRun = true;
    } else if (name == "--jobs") {
      const std::optional<unsigned> jobs = ParseJobs(*value);
      if (!jobs) {
        error = "--jobs takes a number from 1 to " + std::to_string(kMostJobs) + ", not \"" +
                *value + "\"";
        return false;
      }
      result.jobs = *jobs;
    } else {
      error = "unknown option " + name;
      return false;
    }
  }
  using Action = BatchArguments::Action;
  // The first in this chain wins, whatever the order given: "--undo --help" shows the help, and
  // the checks for undo below are then skipped. The two checks on the journal options that follow
  // apply to every action.
  result.action = help      ? Action::kHelp
                  : version ? Action::kVersion
                  : undo    ? Action::kUndo
                  : save    ? Action::kSaveProfile
                            : Action::kRun;
  if (result.journalFile && result.noJournal) {
    error = "--journal and --no-journal exclude each other";
    return false;
  }
  if (result.journalFile && result.journalFile->empty()) {
    error = "--journal needs a file name";
    return false;
  }
  if (result.action == Action::kUndo) {
    // --save-profile has to be looked for here, because undo outranks it in the choice of action
    // above.
    const char* runOnly = result.dryRun ? "--dry-run"
                          : result.jobs ? "--jobs"
                          : save        ? "--save-profile"
                                        : nullptr;
    if (runOnly || !firstRunOption.empty()) {
      error = "--undo takes no " + (runOnly ? std::string(runOnly) : firstRunOption) +
              ": it takes back what the journal holds";
      return false;
    }
    if (profiles.size() > 1) {
      error = "more than one journal given (\"" + profiles[0] + "\", \"" + profiles[1] + "\")";
      return false;
    }
    // For undo the one path is a journal, not a profile. Without it journalToUndo is left as it
    // was.
    if (!profiles.empty()) result.journalToUndo = profiles[0];
  }
  if (result.action == Action::kSaveProfile) {
    const char* runOnly = result.dryRun        ? "--dry-run"
                          : result.jobs        ? "--jobs"
                          : result.journalFile ? "--journal"
                          : result.noJournal   ? "--no-journal"
                                               : nullptr;
    if (runOnly) {
      error = std::string("--save-profile runs nothing; ") + runOnly + " makes no sense with it";
      return false;
    }
    if (result.saveProfilePath.empty()) {
      error = "--save-profile needs a file name";
      return false;
    }
    // Modes 0 and -1 pass, as they ask for no change of case that the saved profile would lose.
    if (result.caseMode > 0) {
      error = "a profile does not keep the letter case; give --case when the profile runs";
      return false;
    }
  }
  if (result.action == Action::kRun && result.dryRun && result.journalFile) {
    error = "a dry run writes no journal; --journal makes no sense with --dry-run";
    return false;
  }
  if (result.action == Action::kRun || result.action == Action::kSaveProfile) {
    // A run needs a profile, an edit or --case, so a bare command does not start one.
    // --save-profile is exempt and may be given alone.
    if (profiles.empty() && result.action == Action::kRun && result.edits.empty() && !caseGiven) {
      error = "no profile or run options given";
      return false;
    }
    if (profiles.size() > 1) {
      error = "more than one profile given (\"" + profiles[0] + "\", \"" + profiles[1] + "\")";
      return false;
    }
    if (!profiles.empty()) result.profilePath = profiles[0];
  }
  parsed = std::move(result);
  return true;
}

}  // namespace quindova::cli
