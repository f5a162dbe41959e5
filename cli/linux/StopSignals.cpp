#include "cli/StopSignals.h"

#include <signal.h>

#include <array>

namespace quindova::cli {
namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// A signal handler may only set a flag of this kind.
volatile sig_atomic_t caughtSignal = 0;

std::array<struct sigaction, kStopSignals.size()> previousStop;
struct sigaction previousPipe;

extern "C" void NoteStopSignal(int signal) {
  if (caughtSignal == 0) caughtSignal = signal;
}

}  // namespace

StopSignals::StopSignals() {
  caughtSignal = 0;
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file calls go on as if nothing had come
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &action, &previousStop[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &previousStop[i], nullptr);
  }
  sigaction(SIGPIPE, &previousPipe, nullptr);
}

int StopSignals::Caught() { return caughtSignal; }

}  // namespace quindova::cli
