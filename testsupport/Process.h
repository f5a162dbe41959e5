#pragma once
// Running a program as a child process in tests, its standard output and error sent to files.

#include <string>
#include <vector>

namespace quindova::testsupport {

// Runs the program `args[0]` with the arguments after it, standard output going to the file
// `outPath` and standard error to `errPath`, and waits for it. Gives its exit status, or -1
// when it could not be started or did not end normally.
int RunProgram(const std::vector<std::string>& args, const std::string& outPath,
               const std::string& errPath);

}  // namespace quindova::testsupport
