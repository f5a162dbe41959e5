#pragma once
// A real NTFS volume for a test: an image file made by mkntfs and mounted by ntfs-3g (FUSE)
// at a mount point of its own, so test programs running side by side never share one. The
// driver runs as a child that dies with the test process, and unmounts the volume when it
// does; the destructor unmounts it first, whatever the test did.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/TempTree.h"

namespace quindova::testsupport {

class NtfsVolume {
 public:
  static constexpr const char* kNtfsAttribute = "system.ntfs_attrib_be";

  // Makes and mounts a volume of `megabytes`. When this machine cannot mount FUSE file
  // systems, skipReason() says why and nothing is mounted; any other failure is a test
  // failure, with the driver's own words in it.
  explicit NtfsVolume(int megabytes = 32) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      skipReason_ = "no usable /dev/fuse: NTFS volumes cannot be mounted here";
      return;
    }
    image_ = base_ / "volume.img";
    mountPoint_ = base_ / "mnt";
    log_ = base_ / "driver.log";
    std::filesystem::create_directory(mountPoint_);
    std::filesystem::resize_file(base_.createFile("volume.img"),
                                 static_cast<std::uintmax_t>(megabytes) << 20);
    if (Run({"mkntfs", "-F", "-f", "-q", image_}) != 0) {
      ADD_FAILURE() << "mkntfs failed (is ntfs-3g installed?): " << ReadFile(log_);
      return;
    }
    Mount();
  }
  NtfsVolume(const NtfsVolume&) = delete;
  NtfsVolume& operator=(const NtfsVolume&) = delete;
  ~NtfsVolume() { Unmount(); }

  // Mounts the volume again, read-only.
  void remountReadOnly() {
    Unmount();
    Mount("ro,no_detach");
  }
  // Mounts the volume again, as a replugged disk: on a new anonymous device when another FUSE
  // volume holds the old one meanwhile.
  void remount() {
    Unmount();
    Mount();
  }

  const std::string& skipReason() const { return skipReason_; }
  bool mounted() const { return mounted_; }
  // The mounted volume's root folder, ending in "/".
  std::string path() const { return mountPoint_ + "/"; }
  std::string operator/(const std::string& name) const { return path() + name; }

  // The entry's NTFS attribute word as Windows sees it, if it can be read.
  std::optional<std::uint32_t> word(const std::string& name) const {
    unsigned char bytes[4];
    if (::lgetxattr((*this / name).c_str(), kNtfsAttribute, bytes, sizeof bytes) != 4) {
      return std::nullopt;
    }
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
  }

  // Gives the entry the NTFS attribute word `value`, as Windows would.
  void setWord(const std::string& name, std::uint32_t value) const {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    if (::lsetxattr((*this / name).c_str(), kNtfsAttribute, bytes, sizeof bytes, 0) != 0) {
      ADD_FAILURE() << "cannot set the NTFS word of " << name << ": " << std::strerror(errno);
    }
  }

 private:
  // Runs a program with its output in the log; its exit status, or -1.
  int Run(std::vector<std::string> args) {
    const pid_t child = Start(args, /*dieWithParent=*/false);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t Start(std::vector<std::string> args, bool dieWithParent) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (dieWithParent && (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)) {
      ::_exit(126);
    }
    const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }

  bool IsMounted() const {
    struct statfs fs {};
    return ::statfs(mountPoint_.c_str(), &fs) == 0 && fs.f_type == 0x65735546;  // FUSE
  }

  // Starts the driver in the foreground and waits, without polling on a timer, until the
  // mount table changes to hold the volume or the driver ends.
  void Mount(const std::string& options = "no_detach") {
    const int mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    driver_ = Start({"ntfs-3g", "-o", options, image_, mountPoint_}, /*dieWithParent=*/true);
    const int driverFd = static_cast<int>(::syscall(SYS_pidfd_open, driver_, 0));
    while (!IsMounted()) {
      pollfd waits[2] = {{mounts, POLLPRI, 0}, {driverFd, POLLIN, 0}};
      if (::poll(waits, 2, 30000) <= 0 || (waits[1].revents & POLLIN)) break;
    }
    ::close(driverFd);
    ::close(mounts);
    mounted_ = IsMounted();
    if (!mounted_) ADD_FAILURE() << "ntfs-3g did not mount the volume: " << ReadFile(log_);
  }

  void Unmount() {
    if (driver_ <= 0) return;
    if (::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    ::kill(driver_, SIGTERM);
    ::waitpid(driver_, nullptr, 0);
    driver_ = -1;
  }

  TempTree base_;  // the image, the mount point and the driver's log
  std::string image_;
  std::string mountPoint_;
  std::string log_;
  std::string skipReason_;
  pid_t driver_ = -1;
  bool mounted_ = false;
};

}  // namespace quindova::testsupport
