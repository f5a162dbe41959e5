#pragma once
// Limits the system sets on this process that decide how much of a tree a run can hold in
// hand at once.

namespace quindova::platform {

// Raises the number of files this process may hold open to the most it is allowed (on Linux
// the soft RLIMIT_NOFILE to the hard one), so that a wide walk with several workers keeps
// its folders open. Program entries call it once at start; where the platform sets no such
// limit, it does nothing.
void RaiseOpenFileLimit();

}  // namespace quindova::platform
