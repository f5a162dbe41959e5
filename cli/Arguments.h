#pragma once
// The command line of quindova-batch.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "profile/Profile.h"

namespace quindova::cli {

// What the run options of a command line set in a profile: each field an option gave, none
// of the others. Applied over a profile, they override its fields; over the start-up
// profile, they make the whole run.
struct ProfileEdits {
  std::array<std::optional<bool>, profile::kFlagCount> flags;
  std::array<std::optional<std::string>, profile::kTextCount> texts;

  bool empty() const;
  // `base` with every field given here replaced.
  profile::Profile AppliedTo(profile::Profile base) const;
};

struct BatchArguments {
  enum class Action { kRun, kUndo, kHelp, kVersion, kSaveProfile };
  Action action = Action::kRun;
  std::optional<std::string> profilePath;  // the PROFILE to run or to start from, if given
  std::string journalToUndo;               // for kUndo; empty for the newest run
  std::optional<std::string> journalFile;  // --journal: where the journal goes
  bool noJournal = false;
  ProfileEdits edits;  // --pattern, --prefix, --accept, ...
  std::int32_t caseMode = -1;
  std::string saveProfilePath;  // for kSaveProfile: --save-profile's FILE
  bool dryRun = false;
  std::optional<unsigned> jobs;  // --jobs: folders treated at once; the default when none
};

inline constexpr unsigned kMostJobs = 64;

// Reads the arguments after the program name. On a usage error returns false with a one-line
// description of the problem in `error`.
bool ParseArguments(const std::vector<std::string>& args, BatchArguments& parsed,
                    std::string& error);

}  // namespace quindova::cli
