#include "platform/linux/DosAttribStore.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/linux/DosAttrib.h"
#include "platform/linux/SystemErrors.h"

namespace quindova::platform::linux_fs {
namespace {

constexpr std::size_t kDosAttribMaxSize = 1024;
constexpr std::uint32_t kFlagsFromDosAttrib = kHidden | kSystem | kArchive;
constexpr std::uint32_t kNotNormal =
    kReadOnly | kHidden | kSystem | kDirectory | kArchive | kReparsePoint;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kReadBits = S_IRUSR | S_IRGRP | S_IROTH;

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// The parts of the stored state: the attribute's value, then the permission bits as octal
// text.
constexpr std::size_t kValuePart = 0;
constexpr std::size_t kModePart = 1;

std::string ModeText(mode_t mode) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode & 07777));
  return std::string(text, static_cast<std::size_t>(length));
}

bool ParseModeText(const StoredPart& part, mode_t& mode) {
  if (!part.present || part.bytes.empty() || part.bytes.size() > 4) return false;
  mode = 0;
  for (const char c : part.bytes) {
    if (c < '0' || c > '7') return false;
    mode = static_cast<mode_t>(mode * 8 + static_cast<mode_t>(c - '0'));
  }
  return true;
}

std::optional<std::string> ValueOf(const StoredPart& part) {
  if (!part.present) return std::nullopt;
  return part.bytes;
}

}  // namespace

std::uint32_t DosAttribStore::ReadWord(const EntryAt& entry, ListedFacts& facts) {
  struct stat st {};
  bool haveMode = false;
  unsigned char type = facts.type;
  // A regular file's read only comes from its permission bits, so it needs its mode; other
  // entries need a stat only when the listing did not tell their type.
  if (type == DT_REG || type == DT_UNKNOWN) {
    haveMode = calls_.FStatAt(entry.dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (haveMode) type = TypeFromMode(st.st_mode);
  }
  facts.type = type;
  facts.haveMode = haveMode && type == DT_REG;
  facts.mode = st.st_mode & 07777;
  facts.shared = haveMode && !S_ISDIR(st.st_mode) && st.st_nlink > 1;

  std::uint32_t word = 0;
  if (type == DT_LNK) {
    word = LinkWord(calls_, entry);
  } else if (type == DT_DIR) {
    word = kDirectory;
    if (auto stored = ReadDosAttrib(entry)) word |= *stored & (kFlagsFromDosAttrib | kReadOnly);
  } else {
    if (type == DT_REG) {
      if (auto stored = ReadDosAttrib(entry)) {
        word |= *stored & kFlagsFromDosAttrib;
      } else {
        word |= kArchive;
      }
    } else {
      word |= kArchive;
    }
    if (type == DT_REG && haveMode && (st.st_mode & kWriteBits) == 0) word |= kReadOnly;
  }

  if (entry.name[0] == '.' && !IsDotEntry(entry.name)) word |= kHidden;
  if ((word & kNotNormal) == 0) word |= kNormal;
  return word;
}

std::uint32_t DosAttribStore::WordWithFlags(std::string_view name, std::uint32_t listed,
                                            std::uint32_t flags) {
  if (listed & kReparsePoint) return listed;
  // The value holds the flags; a file's permission bits follow read only, so it reads back.
  std::uint32_t word = (listed & kDirectory) | (flags & (kFlagsFromDosAttrib | kReadOnly));
  if (!name.empty() && name[0] == '.' && !IsDotEntry(name)) word |= kHidden;
  if ((word & kNotNormal) == 0) word |= kNormal;
  return word;
}

std::optional<std::uint32_t> DosAttribStore::ReadDosAttrib(const EntryAt& entry) {
  char value[kDosAttribMaxSize];
  const long size = xattrs_.Get(entry, kDosAttribName, value, sizeof value);
  if (size <= 0) return std::nullopt;
  return ParseDosAttrib(std::string_view(value, static_cast<std::size_t>(size)));
}

Status DosAttribStore::SetFlags(const EntryAt& entry, std::uint32_t flags, ListedFacts* facts) {
  StoredFlags before;
  StoredFlags after;
  mode_t mode = 0;
  if (Status read = ReadStateAndMode(entry, before, mode); !read.ok()) return read;
  if (Status planned = StateAfter(before, mode, flags, after); !planned.ok()) return planned;
  if (Status written = Write(entry, before, after); !written.ok()) return written;
  if (facts) {
    facts->type = TypeFromMode(mode);
    facts->haveMode = S_ISREG(mode);
    ParseModeText(after.parts[kModePart], facts->mode);
  }
  return Status::Success();
}

bool DosAttribStore::ReadValue(const EntryAt& entry, std::optional<std::string>& value) {
  char bytes[kDosAttribMaxSize];
  const long size = xattrs_.Get(entry, kDosAttribName, bytes, sizeof bytes);
  if (size < 0) {
    if (errno != ENODATA) return false;
    value.reset();
    return true;
  }
  value.emplace(bytes, static_cast<std::size_t>(size));
  return true;
}

Status DosAttribStore::ReadStateAndMode(const EntryAt& entry, StoredFlags& state, mode_t& mode,
                                        const ListedFacts* facts) {
  // A regular file's mode, when its listing has just read it, needs no second look.
  if (facts && facts->type == DT_REG && facts->haveMode) {
    mode = S_IFREG | facts->mode;
  } else {
    struct stat st {};
    if (calls_.FStatAt(entry.dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return FailureFor(errno);
    }
    mode = st.st_mode;
  }
  if (S_ISLNK(mode)) return Status::Failure(EPERM, "symbolic link");
  std::optional<std::string> value;
  if (!ReadValue(entry, value)) return FailureFor(errno);
  state.parts.assign(2, StoredPart{});
  if (value) state.parts[kValuePart] = {true, std::move(*value)};
  state.parts[kModePart] = {true, ModeText(mode)};
  return Status::Success();
}

Status DosAttribStore::ReadState(const EntryAt& entry, StoredFlags& state) {
  mode_t mode = 0;
  return ReadStateAndMode(entry, state, mode);
}

Status DosAttribStore::PlanState(const EntryAt& entry, std::uint32_t flags,
                                 const ListedFacts* facts, StoredFlags& before,
                                 StoredFlags& after) {
  mode_t mode = 0;
  if (Status read = ReadStateAndMode(entry, before, mode, facts); !read.ok()) return read;
  return StateAfter(before, mode, flags, after);
}

// The state once `flags` are set: the attribute's flags changed and the rest of it kept,
// and only a regular file's permission bits following read only; a folder's never change,
// since that could stop the run from renaming inside it. Flags that are the entry's already
// leave every byte as it is.
Status DosAttribStore::StateAfter(const StoredFlags& before, mode_t mode, std::uint32_t flags,
                                  StoredFlags& after) {
  after = before;
  const std::optional<std::string> value = ValueOf(before.parts[kValuePart]);
  const std::optional<std::uint32_t> held = value ? ParseDosAttrib(*value) : std::nullopt;
  // The flags the entry shows now, as a listing reads them (a dot name aside): when they
  // are the ones asked for, nothing is written.
  std::uint32_t shown = 0;
  if (S_ISREG(mode)) {
    shown = (held ? *held & kFlagsFromDosAttrib : kArchive) |
            ((mode & kWriteBits) == 0 ? std::uint32_t{kReadOnly} : 0u);
  } else if (S_ISDIR(mode)) {
    shown = held ? *held & kSettableFlags : 0;
  } else {
    shown = kArchive;
  }
  if (shown == (flags & kSettableFlags)) return Status::Success();
  if (S_ISREG(mode)) {
    const std::optional<mode_t> inStep = ModeInStep(mode, flags);
    if (!inStep) return Status::Failure(EACCES, "umask forbids write permission");
    after.parts[kModePart] = {true, ModeText(*inStep)};
  }
  if (!held || (*held & kSettableFlags) != (flags & kSettableFlags)) {
    after.parts[kValuePart] = {true, UpdatedDosAttrib(value, flags, kSettableFlags)};
  }
  return Status::Success();
}

Status DosAttribStore::WriteState(const EntryAt& entry, const StoredFlags& state) {
  if (state.parts.size() != 2) return Status::Failure(EINVAL, "not this store's flags");
  StoredFlags now;
  mode_t mode = 0;
  if (Status read = ReadStateAndMode(entry, now, mode); !read.ok()) return read;
  // The state comes from a journal, which anyone who can write it may have edited: of the
  // permission bits only those a run changes are taken from it, the write bits that read
  // only takes away or gives. Any other bit (setuid, setgid, sticky, read, execute) stays
  // as the entry has it.
  mode_t wanted = 0;
  mode_t current = 0;
  if (!ParseModeText(state.parts[kModePart], wanted) ||
      !ParseModeText(now.parts[kModePart], current)) {
    return Status::Failure(EINVAL, "bad permission bits");
  }
  StoredFlags bounded = state;
  bounded.parts[kModePart] = {true, ModeText((current & ~kWriteBits) | (wanted & kWriteBits))};
  return Write(entry, now, bounded);
}

// Writes the attribute and the permission bits, each only when it differs; when the second
// cannot be written, the first is put back. A user attribute may only be written with the
// right to write the entry, so bits that give that right are changed first (an owner clearing
// read only on a file of theirs), and bits that take it away last.
Status DosAttribStore::Write(const EntryAt& entry, const StoredFlags& now,
                             const StoredFlags& state) {
  mode_t newMode = 0;
  mode_t oldMode = 0;
  if (!ParseModeText(state.parts[kModePart], newMode) ||
      !ParseModeText(now.parts[kModePart], oldMode)) {
    return Status::Failure(EINVAL, "bad permission bits");
  }
  const bool valueChanges = now.parts[kValuePart] != state.parts[kValuePart];
  const bool modeChanges = now.parts[kModePart] != state.parts[kModePart];
  const auto put = [&](const StoredPart& part) {
    return part.present ? xattrs_.Set(entry, kDosAttribName, part.bytes.data(), part.bytes.size())
                        : xattrs_.Remove(entry, kDosAttribName);
  };
  const bool grantsWrite = modeChanges && (oldMode & kWriteBits) == 0 && (newMode & kWriteBits);
  if (grantsWrite) {
    if (ChangeMode(entry, newMode) != 0) return FailureFor(errno);
    if (valueChanges && put(state.parts[kValuePart]) != 0) {
      const int error = errno;
      ChangeMode(entry, oldMode);
      return FailureFor(error);
    }
    return Status::Success();
  }
  if (valueChanges && put(state.parts[kValuePart]) != 0) return FailureFor(errno);
  if (modeChanges && ChangeMode(entry, newMode) != 0) {
    const int error = errno;
    if (valueChanges) put(now.parts[kValuePart]);
    return FailureFor(error);
  }
  return Status::Success();
}

std::optional<mode_t> DosAttribStore::ModeInStep(mode_t mode, std::uint32_t flags) {
  const mode_t permissions = mode & 07777;
  if (flags & kReadOnly) return permissions & ~kWriteBits;
  if (permissions & kWriteBits) return permissions;
  if (!umask_) umask_ = calls_.CurrentUmask();
  mode_t added = ((permissions & kReadBits) >> 1) & ~*umask_;
  if (added == 0) added = S_IWUSR & ~*umask_;
  if (added == 0) return std::nullopt;
  return permissions | added;
}

int DosAttribStore::ChangeMode(const EntryAt& entry, mode_t mode) {
  if (!fchmodat2Missing_) {
    const int done = calls_.FChmodAt2(entry.dirFd, entry.name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
    if (done == 0 || errno != ENOSYS) return done;
    fchmodat2Missing_ = true;
  }
  // Without fchmodat2 the call follows links; the caller has made sure this is no link.
  return calls_.FChmodAt(entry.dirFd, entry.name.c_str(), mode);
}

}  // namespace quindova::platform::linux_fs
