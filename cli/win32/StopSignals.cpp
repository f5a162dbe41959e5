#include "cli/StopSignals.h"

#include <windows.h>

#include <atomic>

namespace quindova::cli {
namespace {

// The numbers a stop request is noted as, so that the exit status is 128 + the number as on
// Linux: Ctrl+C is SIGINT there, and closing a console is the terminal's hang-up.
constexpr int kCtrlC = 2;       // SIGINT
constexpr int kCtrlBreak = 21;  // SIGBREAK, the C runtime's number for Ctrl+Break
constexpr int kClose = 1;       // SIGHUP

// Windows calls the handler on a thread of its own.
std::atomic<int> caughtSignal{0};

// Set once the run that a request stopped has ended. Made once and never closed, as a
// handler may still wait on it while the program ends.
HANDLE runEnded = nullptr;

// How long a closing console waits for the run to finish the entry in hand and write its
// line; Windows ends the process after about five seconds whatever the handler does.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI NoteStopRequest(DWORD event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT:
      signal = kCtrlC;
      break;
    case CTRL_BREAK_EVENT:
      signal = kCtrlBreak;
      break;
    case CTRL_CLOSE_EVENT:
      signal = kClose;
      break;
    default:
      return FALSE;  // logoff and shutdown reach services only
  }
  int none = 0;
  caughtSignal.compare_exchange_strong(none, signal);
  // Windows ends the process as soon as this returns from a close: first let the run stop
  // after the entry in hand, as it does for the other requests.
  if (event == CTRL_CLOSE_EVENT) ::WaitForSingleObject(runEnded, kCloseWaitMs);
  return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
  caughtSignal = 0;
  if (runEnded == nullptr) runEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(runEnded);
  ::SetConsoleCtrlHandler(NoteStopRequest, TRUE);
}

StopSignals::~StopSignals() {
  ::SetEvent(runEnded);
  ::SetConsoleCtrlHandler(NoteStopRequest, FALSE);
}

int StopSignals::Caught() { return caughtSignal; }

}  // namespace quindova::cli
