// Program entry of quindova-batch: hands the command line and the standard streams to the
// front end.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/BatchProgram.h"
#include "platform/ProcessLimits.h"

int main(int argc, char** argv) {
  quindova::platform::RaiseOpenFileLimit();
  quindova::cli::Console console;
  console.outIsTerminal = ::isatty(STDOUT_FILENO) != 0;
  console.errIsTerminal = ::isatty(STDERR_FILENO) != 0;
  // Large blocks instead of a write per line: a log can run to millions of lines.
  // The buffer is given explicitly: without one the C library keeps its small default.
  static char outBuffer[1 << 20];
  if (!console.outIsTerminal) std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  std::vector<std::string> args(argv + 1, argv + argc);
  return quindova::cli::RunBatchProgram(args, console, quindova::platform::SystemFileServices(),
                                        quindova::platform::NewSystemFileServices);
}
