/*
 * Hands each request straight to the kernel, through the C library or, for some calls, by number
 * through syscall(), which also answers -1 and sets errno. Nothing is retried or translated, so
 * callers handle EINTR, ENOSYS and short counts themselves. The methods share no state, and one
 * object serves the whole process. Only the umask takes more than one call, since the system has
 * no call that merely reads it.
 */
#include "platform/linux/SystemCalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// Numbers of calls newer than this system's headers; they are the same on every
// architecture.
#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif
#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#endif
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
#ifndef SYS_removexattrat
#define SYS_removexattrat 466
#endif

namespace quindova::platform::linux_fs {
namespace {

// The argument block of getxattrat and setxattrat.
struct XattrArgs {
  // An address held in 64 bits keeps the block at 16 bytes without padding, on 32-bit systems too;
  // the kernel fixes this order and these widths.
  std::uint64_t value;
  std::uint32_t size;
  // XATTR_CREATE or XATTR_REPLACE when setting; the kernel refuses a read unless this is 0.
  std::uint32_t flags;
};

// Reads the mask from the process's status file, so that it is never changed, not even for
// a moment; only without /proc does it fall back to setting and restoring it.
mode_t ReadUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      // The mask is printed in octal, so "Umask: 0022" is read with %o as 022, which is 18 in
      // decimal.
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    // A status file without that line leads to the fallback as well.
    if (found) return static_cast<mode_t>(mask);
  }
  // umask returns the old mask only while setting a new one, so a second call has to put the old
  // one back.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

int SystemCalls::OpenAt(int dirFd, const char* path, int flags) {
  // No mode is passed, so `flags` must not hold O_CREAT or O_TMPFILE; CreateAt is there for those.
  return ::openat(dirFd, path, flags);
}

int SystemCalls::CreateAt(int dirFd, const char* path, int flags, mode_t mode) {
  return ::openat(dirFd, path, flags, mode);
}

int SystemCalls::Close(int fd) { return ::close(fd); }

long SystemCalls::GetDents64(int fd, void* buffer, std::size_t size) {
  return ::syscall(SYS_getdents64, fd, buffer, size);
}

int SystemCalls::FStatAt(int dirFd, const char* path, struct stat* st, int flags) {
  return ::fstatat(dirFd, path, st, flags);
}

int SystemCalls::StatxAt(int dirFd, const char* path, int flags, unsigned mask, struct statx* out) {
  return ::statx(dirFd, path, flags, mask, out);
}

int SystemCalls::FStatFs(int fd, struct statfs* fs) { return ::fstatfs(fd, fs); }

int SystemCalls::Ioctl(int fd, unsigned long request, std::uint32_t* word) {
  return ::ioctl(fd, request, word);
}

long SystemCalls::GetXattrAt(int dirFd, const char* path, int atFlags, const char* name,
                             void* value, std::size_t size) {
  XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
  // The size of the block goes along so that the kernel can tell which layout the caller was built
  // with.
  return ::syscall(SYS_getxattrat, dirFd, path, atFlags, name, &args, sizeof args);
}

int SystemCalls::SetXattrAt(int dirFd, const char* path, int atFlags, const char* name,
                            const void* value, std::size_t size, int flags) {
  XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size),
                 static_cast<std::uint32_t>(flags)};
  // The result is 0 or -1, so narrowing it from long loses nothing.
  return static_cast<int>(
      ::syscall(SYS_setxattrat, dirFd, path, atFlags, name, &args, sizeof args));
}

int SystemCalls::RemoveXattrAt(int dirFd, const char* path, int atFlags, const char* name) {
  return static_cast<int>(::syscall(SYS_removexattrat, dirFd, path, atFlags, name));
}

long SystemCalls::LGetXattr(const char* path, const char* name, void* value, std::size_t size) {
  // As with the other calls that read or list attributes, a size of 0 asks only how many bytes are
  // needed, and a buffer too small fails with ERANGE.
  return ::lgetxattr(path, name, value, size);
}

int SystemCalls::LSetXattr(const char* path, const char* name, const void* value, std::size_t size,
                           int flags) {
  return ::lsetxattr(path, name, value, size, flags);
}

int SystemCalls::LRemoveXattr(const char* path, const char* name) {
  return ::lremovexattr(path, name);
}

int SystemCalls::RenameAt2(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                           unsigned flags) {
  // With flags 0 an existing target is replaced, which NoReplaceRename uses to move a folder over
  // the empty one it has just made.
  return ::renameat2(oldDirFd, oldPath, newDirFd, newPath, flags);
}

int SystemCalls::LinkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                        int flags) {
  // With flags 0 a symbolic link is itself linked, not its target, so NoReplaceRename can move
  // links this way too.
  return ::linkat(oldDirFd, oldPath, newDirFd, newPath, flags);
}

int SystemCalls::UnlinkAt(int dirFd, const char* path, int flags) {
  // AT_REMOVEDIR removes a folder, and only an empty one; without it a folder is refused.
  return ::unlinkat(dirFd, path, flags);
}

int SystemCalls::MkdirAt(int dirFd, const char* path, mode_t mode) {
  return ::mkdirat(dirFd, path, mode);
}

int SystemCalls::FChmodAt2(int dirFd, const char* path, mode_t mode, int flags) {
  return static_cast<int>(::syscall(SYS_fchmodat2, dirFd, path, mode, flags));
}

int SystemCalls::FChmodAt(int dirFd, const char* path, mode_t mode) {
  return ::fchmodat(dirFd, path, mode, 0);
}

int SystemCalls::FAccessAt(int dirFd, const char* path, int mode, int flags) {
  return ::faccessat(dirFd, path, mode, flags);
}

long SystemCalls::ReadLinkAt(int dirFd, const char* path, char* buffer, std::size_t size) {
  // The text gets no closing zero and is cut without an error, so a result equal to `size` may be
  // incomplete.
  return ::readlinkat(dirFd, path, buffer, size);
}

long SystemCalls::PWrite(int fd, const void* buffer, std::size_t size, off_t offset) {
  // Fewer bytes than asked may be written, and the caller then has to go on from there.
  return ::pwrite(fd, buffer, size, offset);
}

int SystemCalls::FAllocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}

int SystemCalls::FTruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int SystemCalls::FSync(int fd) { return ::fsync(fd); }

int SystemCalls::FChmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int SystemCalls::FChown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

long SystemCalls::LListXattr(const char* path, char* list, std::size_t size) {
  return ::llistxattr(path, list, size);
}

long SystemCalls::FListXattr(int fd, char* list, std::size_t size) {
  return ::flistxattr(fd, list, size);
}

long SystemCalls::FGetXattr(int fd, const char* name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}

int SystemCalls::FSetXattr(int fd, const char* name, const void* value, std::size_t size,
                           int flags) {
  return ::fsetxattr(fd, name, value, size, flags);
}

int SystemCalls::FRemoveXattr(int fd, const char* name) { return ::fremovexattr(fd, name); }

int SystemCalls::GetOpenFileLimit(struct rlimit* limit) {
  return ::getrlimit(RLIMIT_NOFILE, limit);
}

uid_t SystemCalls::EffectiveUserId() { return ::geteuid(); }

mode_t SystemCalls::CurrentUmask() { return ReadUmask(); }

pid_t SystemCalls::ProcessId() { return ::getpid(); }

SystemCalls& RealSystemCalls() {
  // Made at the first call, even when several threads arrive together, and kept until the process
  // exits, so callers may hold on to the reference.
  static SystemCalls calls;
  return calls;
}

}  // namespace quindova::platform::linux_fs
