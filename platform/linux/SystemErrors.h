#pragma once
// Plain reasons for failed system calls, shared by the parts of the Linux file services.

#include <string>

#include "platform/FileServices.h"

namespace quindova::platform::linux_fs {

// A short plain reason for the error number `error`.
std::string ReasonFor(int error);

// The failure of a system call that set `error`.
Status FailureFor(int error);

}  // namespace quindova::platform::linux_fs
