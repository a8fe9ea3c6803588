/* An LD_PRELOAD shim for the end-to-end tests and benchmarks: records which thread
 * calls fsync, fdatasync or rename on the state files, and can make every fsync and
 * fdatasync slower, as on a slow disk.
 *
 * Active only in the process whose executable is CORVAN_IO_SHIM_PROGRAM (the program
 * runs under dbus-run-session, which the shim leaves alone); there it removes
 * LD_PRELOAD from the environment so that the web engine's processes start without it.
 *   CORVAN_IO_SHIM_PROGRAM   real path of the program's executable
 *   CORVAN_IO_SHIM_DIR       the state directory: calls on paths inside it are logged
 *   CORVAN_IO_SHIM_LOG       log file, one line per call: "<call> <tid> <pid> <ns> <path>"
 *   CORVAN_IO_SHIM_FSYNC_MS  extra milliseconds for every fsync and fdatasync (default 0)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int active;
static int log_fd = -1;
static char state_dir[PATH_MAX];
static size_t state_dir_length;
static long fsync_delay_ms;
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_renameat)(int, const char*, int, const char*);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned int);

__attribute__((constructor)) static void shim_start(void) {
  /* Looked up once, before the program starts any thread. */
  real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  real_fdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  real_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  real_renameat = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  real_renameat2 = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
  const char* program = getenv("CORVAN_IO_SHIM_PROGRAM");
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (program == NULL || n <= 0) return;
  exe[n] = '\0';
  if (strcmp(exe, program) != 0) return;
  active = 1;
  unsetenv("LD_PRELOAD");
  const char* dir = getenv("CORVAN_IO_SHIM_DIR");
  if (dir != NULL && strlen(dir) < sizeof state_dir) {
    strcpy(state_dir, dir);
    state_dir_length = strlen(state_dir);
    while (state_dir_length > 1 && state_dir[state_dir_length - 1] == '/') state_dir[--state_dir_length] = '\0';
  }
  const char* log_path = getenv("CORVAN_IO_SHIM_LOG");
  if (log_path != NULL) log_fd = open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const char* delay = getenv("CORVAN_IO_SHIM_FSYNC_MS");
  if (delay != NULL) fsync_delay_ms = strtol(delay, NULL, 10);
}

/* The state directory itself or anything inside it. */
static int in_state_dir(const char* path) {
  if (state_dir_length == 0 || path == NULL) return 0;
  if (strncmp(path, state_dir, state_dir_length) != 0) return 0;
  return path[state_dir_length] == '\0' || path[state_dir_length] == '/';
}

static void note(const char* call, const char* path) {
  if (log_fd < 0 || !in_state_dir(path)) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[PATH_MAX + 128];
  int length = snprintf(line, sizeof line, "%s %ld %ld %lld %s\n", call, (long)syscall(SYS_gettid),
                        (long)getpid(), (long long)now.tv_sec * 1000000000LL + now.tv_nsec, path);
  if (length > 0 && (size_t)length < sizeof line) {
    ssize_t ignored = write(log_fd, line, (size_t)length); /* O_APPEND: one line at a time */
    (void)ignored;
  }
}

static void note_fd(const char* call, int fd) {
  if (log_fd < 0) return;
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return;
  path[n] = '\0';
  note(call, path);
}

/* A relative path as the caller meant it: against the directory descriptor or the
 * working directory. */
static void note_at(const char* call, int dirfd, const char* path) {
  if (path == NULL) return;
  if (path[0] == '/') {
    note(call, path);
    return;
  }
  char base[PATH_MAX];
  char full[PATH_MAX * 2];
  if (dirfd == AT_FDCWD) {
    if (getcwd(base, sizeof base) == NULL) return;
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = readlink(link, base, sizeof base - 1);
    if (n <= 0) return;
    base[n] = '\0';
  }
  snprintf(full, sizeof full, "%s/%s", base, path);
  note(call, full);
}

static void slow_down(void) {
  if (fsync_delay_ms <= 0) return;
  struct timespec delay = {fsync_delay_ms / 1000, (fsync_delay_ms % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0) {
  }
}

int fsync(int fd) {
  if (active) {
    note_fd("fsync", fd);
    slow_down();
  }
  return real_fsync(fd);
}

int fdatasync(int fd) {
  if (active) {
    note_fd("fdatasync", fd);
    slow_down();
  }
  return real_fdatasync(fd);
}

int rename(const char* from, const char* to) {
  if (active) note_at("rename", AT_FDCWD, to);
  return real_rename(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (active) note_at("rename", to_dir, to);
  return real_renameat(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  if (active) note_at("rename", to_dir, to);
  return real_renameat2(from_dir, from, to_dir, to, flags);
}
