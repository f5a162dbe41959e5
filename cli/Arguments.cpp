#include "cli/Arguments.h"

#include <charconv>

namespace quindova::cli {
namespace {

std::optional<std::int32_t> ParseCaseMode(const std::string& text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  if (value < -1 || value > 3) return std::nullopt;
  return value;
}

std::optional<unsigned> ParseJobs(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  if (value < 1 || value > kMostJobs) return std::nullopt;
  return value;
}

// Splits "--name=value" into its two halves; `value` stays empty without "=".
void SplitOption(const std::string& arg, std::string& name, std::optional<std::string>& value) {
  std::size_t equals = arg.find('=');
  if (equals == std::string::npos) {
    name = arg;
    value.reset();
  } else {
    name = arg.substr(0, equals);
    value = arg.substr(equals + 1);
  }
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, BatchArguments& parsed,
                    std::string& error) {
  BatchArguments result;
  std::vector<std::string> profiles;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
    bool takesValue =
        name == "--pattern" || name == "--case" || name == "--journal" || name == "--jobs";
    if (takesValue && !value) {
      if (i + 1 == args.size()) {
        error = "option " + name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (!takesValue && value) {
      error = "option " + name + " takes no value";
      return false;
    }
    if (name == "--help" || name == "-h") {
      result.action = BatchArguments::Action::kHelp;
    } else if (name == "--version") {
      if (result.action != BatchArguments::Action::kHelp) {
        result.action = BatchArguments::Action::kVersion;
      }
    } else if (name == "--undo") {
      if (result.action == BatchArguments::Action::kRun)
        result.action = BatchArguments::Action::kUndo;
    } else if (name == "--journal") {
      result.journalFile = *value;
    } else if (name == "--no-journal") {
      result.noJournal = true;
    } else if (name == "--dry-run") {
      result.dryRun = true;
    } else if (name == "--pattern") {
      result.pattern = *value;
    } else if (name == "--case") {
      std::optional<std::int32_t> mode = ParseCaseMode(*value);
      if (!mode) {
        error = "--case takes a number from -1 to 3, not \"" + *value + "\"";
        return false;
      }
      result.caseMode = *mode;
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
  if (result.journalFile && result.noJournal) {
    error = "--journal and --no-journal exclude each other";
    return false;
  }
  if (result.journalFile && result.journalFile->empty()) {
    error = "--journal needs a file name";
    return false;
  }
  if (result.action == BatchArguments::Action::kUndo) {
    if (result.dryRun || result.pattern || result.caseMode != -1 || result.jobs) {
      error = "--undo takes no --dry-run, --pattern, --case or --jobs";
      return false;
    }
    if (profiles.size() > 1) {
      error = "more than one journal given (\"" + profiles[0] + "\", \"" + profiles[1] + "\")";
      return false;
    }
    if (!profiles.empty()) result.journalToUndo = profiles[0];
  }
  if (result.action == BatchArguments::Action::kRun && result.dryRun && result.journalFile) {
    error = "a dry run writes no journal; --journal makes no sense with --dry-run";
    return false;
  }
  if (result.action == BatchArguments::Action::kRun) {
    if (profiles.empty()) {
      error = "no profile given";
      return false;
    }
    if (profiles.size() > 1) {
      error = "more than one profile given (\"" + profiles[0] + "\", \"" + profiles[1] + "\")";
      return false;
    }
    result.profilePath = profiles[0];
  }
  parsed = std::move(result);
  return true;
}

}  // namespace quindova::cli
