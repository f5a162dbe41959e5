#pragma once
// quindova-batch: makes a run from its options or a saved profile (or writes them as a
// profile) as the Apply button would, printing the log.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace quindova::cli {

// Exit statuses of quindova-batch.
enum ExitStatus : int {
  kAllDone = 0,         // the pattern matched and every change asked for succeeded
  kNothingMatched = 1,  // the pattern matched nothing; no line was written
  kUsageError = 2,      // bad arguments, an unreadable file or no profile; nothing was touched
  kSomeFailed = 3,      // the run took place but a change failed, or the log was not written
};

// The process's standard streams, as the program entry found them.
struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool outIsTerminal = false;
  bool errIsTerminal = false;
};

// Makes file services for a further worker of a run.
using FileServicesMaker = std::function<std::unique_ptr<platform::FileServices>()>;

// Runs quindova-batch with the arguments after the program name, on `files` (and, for a
// run's further workers, on what `newFiles` makes), and returns the exit status.
int RunBatchProgram(const std::vector<std::string>& args, const Console& console,
                    platform::FileServices& files,
                    const FileServicesMaker& newFiles = platform::NewSystemFileServices);

// The text --help prints.
std::string HelpText();

// Which shell a command in a message is written for: a POSIX shell, or cmd.exe.
enum class Shell { kPosix, kCmd };

// `text` as one word of a command typed into `shell`: as it is when it holds only plain
// characters, else in single quotes for a POSIX shell, in double quotes for cmd.exe (a
// Windows path holds no double quote).
std::string QuotedFor(Shell shell, const std::string& text);

}  // namespace quindova::cli
