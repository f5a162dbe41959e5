/*
 * Turns a system call's error number into a failed Status with a short text.
 */
#include "platform/linux/SystemErrors.h"

#include <cerrno>
#include <cstring>

namespace quindova::platform::linux_fs {

std::string ReasonFor(int error) {
  switch (error) {
    case EEXIST:
    case ENOTEMPTY:
      return "name exists";
    case ENAMETOOLONG:
      return "name too long";
    default:
      // Null means the C library has no text for the number, so the number itself becomes the
      // reason.
      if (const char* text = ::strerrordesc_np(error)) return text;
      return "error " + std::to_string(error);
  }
}

Status FailureFor(int error) { return Status::Failure(error, ReasonFor(error)); }

}  // namespace quindova::platform::linux_fs
