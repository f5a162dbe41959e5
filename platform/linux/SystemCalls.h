#pragma once
// The one seam between the Linux file services and the kernel. Every system call those
// services make goes through an object of this class; its methods behave like the calls
// they are named after (a negative result sets errno). Tests derive from it to produce
// failures and file systems that a real folder here cannot: a file system refusing
// RENAME_NOREPLACE or ignoring letter case, access denied while running as root, or a FAT
// or SMB volume, which this kernel cannot mount.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace quindova::platform::linux_fs {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int OpenAt(int dirFd, const char* path, int flags);
  // openat for a call that may create the file, with the creation mode.
  virtual int CreateAt(int dirFd, const char* path, int flags, mode_t mode);
  virtual int Close(int fd);
  // Raw getdents64: fills `buffer` with linux_dirent64 records; 0 at the end.
  virtual long GetDents64(int fd, void* buffer, std::size_t size);
  virtual int FStatAt(int dirFd, const char* path, struct stat* st, int flags);
  // statx, for what struct stat does not hold (the birth time).
  virtual int StatxAt(int dirFd, const char* path, int flags, unsigned mask, struct statx* out);
  // The file system that holds the open file or folder `fd`.
  virtual int FStatFs(int fd, struct statfs* fs);
  // An ioctl whose argument points to one 32-bit word, in or out.
  virtual int Ioctl(int fd, unsigned long request, std::uint32_t* word);

  // getxattrat/setxattrat/removexattrat (Linux 6.13 and later; ENOSYS before).
  virtual long GetXattrAt(int dirFd, const char* path, int atFlags, const char* name, void* value,
                          std::size_t size);
  virtual int SetXattrAt(int dirFd, const char* path, int atFlags, const char* name,
                         const void* value, std::size_t size, int flags);
  virtual int RemoveXattrAt(int dirFd, const char* path, int atFlags, const char* name);
  // The path-based forms, never following a final symbolic link.
  virtual long LGetXattr(const char* path, const char* name, void* value, std::size_t size);
  virtual int LSetXattr(const char* path, const char* name, const void* value, std::size_t size,
                        int flags);
  virtual int LRemoveXattr(const char* path, const char* name);

  virtual int RenameAt2(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                        unsigned flags);
  virtual int LinkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                     int flags);
  virtual int UnlinkAt(int dirFd, const char* path, int flags);
  virtual int MkdirAt(int dirFd, const char* path, mode_t mode);
  // fchmodat2 (Linux 6.6 and later), which can refuse to follow a symbolic link.
  virtual int FChmodAt2(int dirFd, const char* path, mode_t mode, int flags);
  // The older fchmodat, which always follows one.
  virtual int FChmodAt(int dirFd, const char* path, mode_t mode);

  virtual int FAccessAt(int dirFd, const char* path, int mode, int flags);
  virtual long ReadLinkAt(int dirFd, const char* path, char* buffer, std::size_t size);
  virtual long PWrite(int fd, const void* buffer, std::size_t size, off_t offset);
  virtual int FAllocate(int fd, int mode, off_t offset, off_t length);
  virtual int FTruncate(int fd, off_t length);
  virtual int FSync(int fd);
  virtual int FChmod(int fd, mode_t mode);
  virtual int FChown(int fd, uid_t owner, gid_t group);
  virtual long LListXattr(const char* path, char* list, std::size_t size);
  virtual long FListXattr(int fd, char* list, std::size_t size);
  virtual long FGetXattr(int fd, const char* name, void* value, std::size_t size);
  virtual int FSetXattr(int fd, const char* name, const void* value, std::size_t size, int flags);
  virtual int FRemoveXattr(int fd, const char* name);

  // The limit of files this process may hold open (RLIMIT_NOFILE).
  virtual int GetOpenFileLimit(struct rlimit* limit);

  virtual uid_t EffectiveUserId();
  // The process's file mode creation mask, left as it is.
  virtual mode_t CurrentUmask();
  virtual pid_t ProcessId();
};

// The real calls.
SystemCalls& RealSystemCalls();

}  // namespace quindova::platform::linux_fs
