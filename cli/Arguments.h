#pragma once
// The command line of quindova-batch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quindova::cli {

struct BatchArguments {
  enum class Action { kRun, kUndo, kHelp, kVersion };
  Action action = Action::kRun;
  std::string profilePath;
  std::string journalToUndo;               // for kUndo; empty for the newest run
  std::optional<std::string> journalFile;  // --journal: where the journal goes
  bool noJournal = false;
  std::optional<std::string> pattern;  // replaces the profile's pattern when given
  std::int32_t caseMode = -1;
  bool dryRun = false;
  std::optional<unsigned> jobs;  // --jobs: folders treated at once; the default when none
};

inline constexpr unsigned kMostJobs = 64;

// Reads the arguments after the program name. On a usage error returns false with a one-line
// description of the problem in `error`.
bool ParseArguments(const std::vector<std::string>& args, BatchArguments& parsed,
                    std::string& error);

}  // namespace quindova::cli
