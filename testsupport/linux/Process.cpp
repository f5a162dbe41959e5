/*
 * Forks a child that redirects its output and becomes the program, while the parent blocks until
 * it ends.
 */
#include "testsupport/Process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quindova::testsupport {

int RunProgram(const std::vector<std::string>& args, const std::string& outPath,
               const std::string& errPath) {
  // execv takes non-const char pointers, so argv points into these copies, which must outlive it.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  if (::waitpid(child, &wstatus, 0) != child) return -1;
  // Exit code 3 gives 3; a child killed by a signal has none, hence -1.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace quindova::testsupport
