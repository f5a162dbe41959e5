#include "platform/ProcessLimits.h"

#include <sys/resource.h>

namespace quindova::platform {

// The soft limit is what the file services share out among their instances; the hard one
// is as far as an unprivileged process may raise it. A failure leaves the limit as it was,
// which the services then share out.
void RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace quindova::platform
