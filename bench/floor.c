/* The floor of one batch job: the system calls the job cannot do without, and nothing more.
 * Built once per job (FLOOR_JOB): 1 lists (the walk and the attribute word of every entry),
 * 2 also gives every file "_x" before its extension, 3 also makes archive the only flag of
 * every entry. Like quindova-batch on the matching profile with the mask "*.*", it walks
 * breadth first, enters the folders whose word is 16 or 18, and writes one log line per
 * listed entry to standard output. Unlike it, it does not sort a listing, check names or
 * handle failures beyond reporting them: it only sets the pace. Built with FLOOR_SORTED it
 * treats each folder in name order, as the run does: in a large folder that order alone
 * costs the file system more than the order the listing comes in.
 *
 *   quindova-floor-JOB FOLDER/
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifndef FLOOR_JOB
#error "FLOOR_JOB must be 1 (list), 2 (suffix) or 3 (suffix and attributes)"
#endif

/* Extended attributes relative to an open folder (Linux 6.13 and later). */
#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#endif
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
struct xattr_args_v0 {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

static const char kDosAttrib[] = "user.DOSATTRIB";

static int g_have_xattrat = 1;
static mode_t g_umask;

/* ---- output, buffered in large blocks ---- */
static char g_out[1 << 16];
static size_t g_out_used;

static void flush_out(void) {
  size_t done = 0;
  while (done < g_out_used) {
    ssize_t n = write(STDOUT_FILENO, g_out + done, g_out_used - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      perror("floor: write");
      exit(1);
    }
    done += (size_t)n;
  }
  g_out_used = 0;
}

static void put(const char* text, size_t length) {
  if (g_out_used + length > sizeof g_out) flush_out();
  if (length > sizeof g_out) {
    fprintf(stderr, "floor: line too long\n");
    exit(1);
  }
  memcpy(g_out + g_out_used, text, length);
  g_out_used += length;
}

/* ---- the queue of folders: paths ending in "/" ---- */
struct node {
  struct node* next;
  char path[];
};
static struct node* g_head;
static struct node* g_tail;

static void enqueue(const char* folder, size_t folder_length, const char* name,
                    size_t name_length) {
  struct node* node = malloc(sizeof *node + folder_length + name_length + 2);
  if (!node) abort();
  memcpy(node->path, folder, folder_length);
  memcpy(node->path + folder_length, name, name_length);
  node->path[folder_length + name_length] = '/';
  node->path[folder_length + name_length + 1] = '\0';
  node->next = NULL;
  if (g_tail)
    g_tail->next = node;
  else
    g_head = node;
  g_tail = node;
}

/* ---- the attribute word ---- */
static ssize_t get_dos_attrib(int dir, const char* folder, const char* name, char* value,
                              size_t size) {
  if (g_have_xattrat) {
    struct xattr_args_v0 args = {(uint64_t)(uintptr_t)value, (uint32_t)size, 0};
    long n =
        syscall(SYS_getxattrat, dir, name, AT_SYMLINK_NOFOLLOW, kDosAttrib, &args, sizeof args);
    if (n >= 0 || errno != ENOSYS) return n;
    g_have_xattrat = 0;
  }
  char path[8192];
  snprintf(path, sizeof path, "%s%s", folder, name);
  return lgetxattr(path, kDosAttrib, value, size);
}

#if FLOOR_JOB >= 3
static const char kArchiveText[] = "0x20";

static int set_dos_attrib(int dir, const char* folder, const char* name) {
  if (g_have_xattrat) {
    struct xattr_args_v0 args = {(uint64_t)(uintptr_t)kArchiveText, sizeof kArchiveText - 1, 0};
    long n =
        syscall(SYS_setxattrat, dir, name, AT_SYMLINK_NOFOLLOW, kDosAttrib, &args, sizeof args);
    if (n == 0 || errno != ENOSYS) return (int)n;
    g_have_xattrat = 0;
  }
  char path[8192];
  snprintf(path, sizeof path, "%s%s", folder, name);
  return lsetxattr(path, kDosAttrib, kArchiveText, sizeof kArchiveText - 1, 0);
}
#endif

/* The flags a legacy "0x..." value holds; other forms count as none here. */
static uint32_t parse_dos_attrib(const char* value, ssize_t size) {
  if (size < 3 || value[0] != '0' || value[1] != 'x') return 0;
  uint32_t word = 0;
  for (ssize_t i = 2; i < size && value[i]; ++i) {
    char c = value[i];
    uint32_t digit = c >= '0' && c <= '9'   ? (uint32_t)(c - '0')
                     : c >= 'a' && c <= 'f' ? (uint32_t)(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? (uint32_t)(c - 'A' + 10)
                                            : 16;
    if (digit == 16) break;
    word = word * 16 + digit;
  }
  return word;
}

enum { kReadOnly = 1, kHidden = 2, kSystem = 4, kDirectory = 16, kArchive = 32, kNormal = 128 };

/* The attribute word of `name`; `*mode` gets a regular file's permission bits. */
static uint32_t attribute_word(int dir, const char* folder, const char* name, unsigned type,
                               mode_t* mode) {
  uint32_t word = 0;
  int is_folder = type == DT_DIR;
  if (type == DT_REG || type == DT_UNKNOWN) {
    struct stat info;
    if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      is_folder = S_ISDIR(info.st_mode);
      if (S_ISREG(info.st_mode)) {
        *mode = info.st_mode & 07777;
        if (!(info.st_mode & 0222)) word |= kReadOnly;
      }
    }
  }
  char value[256];
  ssize_t size = get_dos_attrib(dir, folder, name, value, sizeof value);
  if (size >= 0) {
    uint32_t stored = parse_dos_attrib(value, size);
    word |= stored & (kHidden | kSystem | kArchive | (is_folder ? kReadOnly : 0));
  } else if (!is_folder) {
    word |= kArchive;
  }
  if (is_folder) word |= kDirectory;
  if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) word |= kHidden;
  if (!(word & (kReadOnly | kHidden | kSystem | kDirectory | kArchive))) word |= kNormal;
  return word;
}

static void put_note(uint32_t word) {
  static const struct {
    uint32_t bit;
    const char* text;
  } kWords[] = {{kSystem, "system"}, {kHidden, "hidden"}, {kReadOnly, "read only"}};
  int any = 0;
  for (size_t i = 0; i < sizeof kWords / sizeof kWords[0]; ++i) {
    if (!(word & kWords[i].bit)) continue;
    put(any ? ", " : "(", any ? 2 : 1);
    put(kWords[i].text, strlen(kWords[i].text));
    any = 1;
  }
  if (any) put(" file)", 6);
}

#if FLOOR_JOB >= 2
static const char kSuffix[] = "_x";

/* The name with kSuffix before its extension, or 0 when the name has no dot between its
 * first and last characters. */
static int suffixed_name(const char* name, size_t length, char* out, size_t out_size) {
  if (length < 3) return 0;
  size_t dot = length - 1;
  while (--dot > 0 && name[dot] != '.') {
  }
  if (dot == 0 || length + sizeof kSuffix > out_size) return 0;
  memcpy(out, name, dot);
  memcpy(out + dot, kSuffix, sizeof kSuffix - 1);
  memcpy(out + dot + sizeof kSuffix - 1, name + dot, length - dot + 1);
  return 1;
}
#endif

/* ---- one folder ---- */
struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

static char* g_listing;
static size_t g_listing_capacity;

/* Reads the whole listing of `dir` into g_listing; returns its length in bytes. */
static size_t read_listing(int dir) {
  size_t used = 0;
  for (;;) {
    if (g_listing_capacity - used < 65536) {
      g_listing_capacity = g_listing_capacity ? g_listing_capacity * 2 : 1 << 20;
      g_listing = realloc(g_listing, g_listing_capacity);
      if (!g_listing) abort();
    }
    long n = syscall(SYS_getdents64, dir, g_listing + used, g_listing_capacity - used);
    if (n <= 0) break;
    used += (size_t)n;
  }
  return used;
}

static void treat_entry(int dir, const char* folder, size_t folder_length,
                        const struct linux_dirent64* entry) {
  const char* name = entry->d_name;
  size_t length = strlen(name);
  int dots = strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
  mode_t mode = 0;
  uint32_t word = attribute_word(dir, folder, name, entry->d_type, &mode);
  if ((word == kDirectory || word == (kDirectory | kHidden)) && !dots)
    enqueue(folder, folder_length, name, length);

  const char* current = name;
  char renamed[512];
  (void)renamed;
#if FLOOR_JOB >= 2
  if (!dots && suffixed_name(name, length, renamed, sizeof renamed)) {
    if (renameat2(dir, name, dir, renamed, RENAME_NOREPLACE) != 0)
      fprintf(stderr, "floor: rename %s%s: %s\n", folder, name, strerror(errno));
    current = renamed;
  }
#endif
#if FLOOR_JOB >= 3
  if (!dots) {
    if (set_dos_attrib(dir, folder, current) != 0)
      fprintf(stderr, "floor: set attributes %s%s: %s\n", folder, current, strerror(errno));
    if (word & kReadOnly && mode) {
      mode_t writable = mode | (((mode & 0444) >> 1) & ~g_umask);
      if (writable != mode && fchmodat(dir, current, writable, 0) != 0)
        fprintf(stderr, "floor: chmod %s%s: %s\n", folder, current, strerror(errno));
    }
  }
#endif
  put(folder, folder_length);
  put(name, length);
  put(" ", 1);
  put_note(word);
  put(" renamed to ", 12);
  put(current, strlen(current));
  put("\n", 1);
}

#ifdef FLOOR_SORTED
/* Names in byte order with ASCII letters folded: near enough to the order in which the batch
 * run treats a folder for the file system to see the same pattern of look-ups. */
static int by_name(const void* a, const void* b) {
  const struct linux_dirent64* x = *(const struct linux_dirent64* const*)a;
  const struct linux_dirent64* y = *(const struct linux_dirent64* const*)b;
  return strcasecmp(x->d_name, y->d_name);
}
#endif

static void treat_folder(const char* folder) {
  int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  size_t length = read_listing(dir);
  size_t folder_length = strlen(folder);
#ifdef FLOOR_SORTED
  size_t count = 0;
  for (size_t offset = 0; offset < length; ++count) {
    offset += ((const struct linux_dirent64*)(const void*)(g_listing + offset))->d_reclen;
  }
  const struct linux_dirent64** order = malloc((count ? count : 1) * sizeof *order);
  if (!order) abort();
  for (size_t offset = 0, i = 0; offset < length; ++i) {
    order[i] = (const void*)(g_listing + offset);
    offset += order[i]->d_reclen;
  }
  qsort(order, count, sizeof *order, by_name);
  for (size_t i = 0; i < count; ++i) treat_entry(dir, folder, folder_length, order[i]);
  free(order);
#else
  for (size_t offset = 0; offset < length;) {
    const struct linux_dirent64* entry = (const void*)(g_listing + offset);
    treat_entry(dir, folder, folder_length, entry);
    offset += entry->d_reclen;
  }
#endif
  close(dir);
}

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][strlen(argv[1]) - 1] != '/') {
    fprintf(stderr, "usage: %s FOLDER/\n", argv[0]);
    return 2;
  }
  g_umask = umask(0);
  umask(g_umask);
  enqueue(argv[1], strlen(argv[1]) - 1, "", 0);
  while (g_head) {
    struct node* node = g_head;
    treat_folder(node->path);
    g_head = node->next;
    if (!g_head) g_tail = NULL;
    free(node);
  }
  flush_out();
  free(g_listing);
  return 0;
}
