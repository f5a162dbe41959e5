#pragma once
// The Linux form of the safe file replacing, with its system calls made through a seam, so
// that tests can produce failures (a full medium, a failing flush) that a real folder here
// cannot.

#include <string>
#include <string_view>

#include "platform/FileServices.h"
#include "platform/linux/SystemCalls.h"

namespace quindova::platform::linux_fs {

// ReplaceFileSafely (platform/FileContents.h), every system call made through `calls`.
Status ReplaceFileSafely(SystemCalls& calls, const std::string& path, std::string_view contents);

}  // namespace quindova::platform::linux_fs
