/* A preloaded library that makes one system call of a writer fail.
 *
 *   FAULT_DIR=/abs/folder  only calls on paths inside this folder, and on the
 *                          descriptors opened there, are counted
 *   FAULT_AT=N             the Nth counted call fails (1-based; 0 counts only)
 *   FAULT_ERRNO=ENOSPC|EIO|EACCES
 *   FAULT_REPORT=/file     receives "hit <call> <path>" when the failure was made,
 *                          and "count N" as the process ends
 *
 * Counted: open, open64, openat, openat64, creat, write, fsync, fdatasync,
 * rename, renameat, renameat2, linkat, mkdir, mkdirat and close. A failed close
 * still closes the descriptor, as the kernel does.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Bounds the watched table. A descriptor numbered 65536 or higher still opens normally, but its
   later write, fsync, fdatasync and close calls are not counted. */
#define MAX_FDS 65536

static char fault_dir[PATH_MAX];
static size_t fault_dir_len;
static long fault_at;
/* Counted calls so far in this process, shared by all wrappers, so N runs across the different
   kinds of call in the order they happen. */
static long fault_count;
static int fault_errno = EIO;
static char fault_report[PATH_MAX];
/* Indexed by descriptor: 1 when it was opened on a path inside the folder. It starts at zero, so
   standard output and other inherited descriptors are never counted. */
static unsigned char watched[MAX_FDS];

static void report(const char *text) {
    /* Also the case when FAULT_DIR is unset, as fault_init then returns before copying the report
       path. */
    if (!fault_report[0]) return;
    /* Raw system calls: the report never counts and never fails by our hand. */
    int fd = (int)syscall(SYS_openat, AT_FDCWD, fault_report,
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    syscall(SYS_write, fd, text, strlen(text));
    syscall(SYS_close, fd);
}

/* Runs as the library is loaded. Without FAULT_DIR the folder length stays 0, inside() rejects
   every path and all calls pass straight through. An unknown FAULT_ERRNO leaves EIO in place. */
__attribute__((constructor)) static void fault_init(void) {
    const char *dir = getenv("FAULT_DIR");
    const char *at = getenv("FAULT_AT");
    const char *code = getenv("FAULT_ERRNO");
    const char *rep = getenv("FAULT_REPORT");
    if (!dir || !*dir) return;
    snprintf(fault_dir, sizeof fault_dir, "%s", dir);
    fault_dir_len = strlen(fault_dir);
    /* inside() expects the separator right after the prefix, so "/tmp/a/" is cut to "/tmp/a"; with
       the slash kept, "/tmp/a/x" would not match. */
    while (fault_dir_len > 1 && fault_dir[fault_dir_len - 1] == '/')
        fault_dir[--fault_dir_len] = 0;
    fault_at = at ? atol(at) : 0;
    if (code && !strcmp(code, "ENOSPC")) fault_errno = ENOSPC;
    if (code && !strcmp(code, "EACCES")) fault_errno = EACCES;
    if (code && !strcmp(code, "EIO")) fault_errno = EIO;
    if (rep) snprintf(fault_report, sizeof fault_report, "%s", rep);
}

/* With FAULT_AT=0 this total gives the range of N worth trying: "count 12" means that 1 to 12 each
   hit a call in an identical run. */
__attribute__((destructor)) static void fault_end(void) {
    char text[64];
    snprintf(text, sizeof text, "count %ld\n", fault_count);
    report(text);
}

/* True when the path (relative ones from the working folder or dirfd) lies in
 * the folder. */
static int inside(int dirfd, const char *path) {
    if (!fault_dir_len || !path) return 0;
    char full[PATH_MAX * 2];
    if (path[0] == '/') {
        snprintf(full, sizeof full, "%s", path);
    } else {
        char base[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!getcwd(base, sizeof base)) return 0;
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            /* readlink writes no terminator, so one byte is held back for the zero set below. */
            ssize_t n = readlink(link, base, sizeof base - 1);
            if (n < 0) return 0;
            base[n] = 0;
        }
        snprintf(full, sizeof full, "%s/%s", base, path);
    }
    /* The character after the prefix must end a path component: for "/tmp/a", both "/tmp/a" and
       "/tmp/a/x" match but "/tmp/ab" does not. Equal prefixes also guarantee that this index is
       within the string. */
    return strncmp(full, fault_dir, fault_dir_len) == 0 &&
           (full[fault_dir_len] == '/' || full[fault_dir_len] == 0);
}

static int fd_watched(int fd) {
    return fd >= 0 && fd < MAX_FDS && watched[fd];
}

/* Counts one call; true when this one is to fail (errno is then set). */
static int fail_now(const char *call, const char *path) {
    ++fault_count;
    if (fault_count != fault_at) return 0;
    char text[PATH_MAX + 64];
    snprintf(text, sizeof text, "hit %s %s\n", call, path ? path : "-");
    report(text);
    /* Set after report(), whose own system calls may change errno. */
    errno = fault_errno;
    return 1;
}

/* Looks up the next definition of the function after this library, once per wrapper; calling the
   plain name would re-enter the wrapper. */
#define REAL(ret, name, args)                                                                      \
    static ret(*real_##name) args;                                                                 \
    if (!real_##name) real_##name = (ret(*) args)dlsym(RTLD_NEXT, #name)

/* Stores 0 as well as 1, so a reused number does not keep the mark of an earlier file. A failed
   open's -1 passes through unmarked. */
static int opened(int fd, int counted) {
    if (fd >= 0 && fd < MAX_FDS) watched[fd] = (unsigned char)counted;
    return fd;
}

/* The caller passes a mode only with O_CREAT or O_TMPFILE; reading an absent variadic argument is
   undefined, so other opens get 0. */
static int mode_of(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...) {
    REAL(int, open, (const char *, int, ...));
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    const int counted = inside(AT_FDCWD, path);
    if (counted && fail_now("open", path)) return -1;
    return opened(real_open(path, flags, mode), counted);
}

/* Reported as "open", like the other open variants. */
int open64(const char *path, int flags, ...) {
    REAL(int, open64, (const char *, int, ...));
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    const int counted = inside(AT_FDCWD, path);
    if (counted && fail_now("open", path)) return -1;
    return opened(real_open64(path, flags, mode), counted);
}

int openat(int dirfd, const char *path, int flags, ...) {
    REAL(int, openat, (int, const char *, int, ...));
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    const int counted = inside(dirfd, path);
    if (counted && fail_now("open", path)) return -1;
    return opened(real_openat(dirfd, path, flags, mode), counted);
}

int openat64(int dirfd, const char *path, int flags, ...) {
    REAL(int, openat64, (int, const char *, int, ...));
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    const int counted = inside(dirfd, path);
    if (counted && fail_now("open", path)) return -1;
    return opened(real_openat64(dirfd, path, flags, mode), counted);
}

int creat(const char *path, mode_t mode) {
    /* Counted and marked by open(), hence no counting here, which would count the call twice. */
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

ssize_t write(int fd, const void *buf, size_t n) {
    REAL(ssize_t, write, (int, const void *, size_t));
    if (fd_watched(fd) && fail_now("write", "-")) return -1;
    return real_write(fd, buf, n);
}

int fsync(int fd) {
    REAL(int, fsync, (int));
    if (fd_watched(fd) && fail_now("fsync", "-")) return -1;
    return real_fsync(fd);
}

/* Appears as "fsync" in the report. */
int fdatasync(int fd) {
    REAL(int, fdatasync, (int));
    if (fd_watched(fd) && fail_now("fsync", "-")) return -1;
    return real_fdatasync(fd);
}

int close(int fd) {
    REAL(int, close, (int));
    const int counted = fd_watched(fd);
    /* Cleared before the real close, since the number may be handed out again as soon as it is
       free, and clearing later could wipe the new file's mark. */
    if (counted) watched[fd] = 0;
    const int rc = real_close(fd);
    if (counted && fail_now("close", "-")) return -1; /* closed all the same */
    return rc;
}

int rename(const char *from, const char *to) {
    REAL(int, rename, (const char *, const char *));
    /* Either end inside is enough, and a move within the folder still counts once. The report
       names the target. */
    if ((inside(AT_FDCWD, from) || inside(AT_FDCWD, to)) && fail_now("rename", to)) return -1;
    return real_rename(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to) {
    REAL(int, renameat, (int, const char *, int, const char *));
    if ((inside(fromfd, from) || inside(tofd, to)) && fail_now("rename", to)) return -1;
    return real_renameat(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags) {
    REAL(int, renameat2, (int, const char *, int, const char *, unsigned int));
    if ((inside(fromfd, from) || inside(tofd, to)) && fail_now("rename", to)) return -1;
    return real_renameat2(fromfd, from, tofd, to, flags);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags) {
    REAL(int, linkat, (int, const char *, int, const char *, int));
    /* Only the new name decides; the source may be outside, such as a /proc/self/fd path to an
       unnamed file. */
    if (inside(tofd, to) && fail_now("link", to)) return -1;
    return real_linkat(fromfd, from, tofd, to, flags);
}

int mkdir(const char *path, mode_t mode) {
    REAL(int, mkdir, (const char *, mode_t));
    /* Creating the folder itself counts too, as inside() accepts an exact match. */
    if (inside(AT_FDCWD, path) && fail_now("mkdir", path)) return -1;
    return real_mkdir(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode) {
    REAL(int, mkdirat, (int, const char *, mode_t));
    if (inside(dirfd, path) && fail_now("mkdir", path)) return -1;
    return real_mkdirat(dirfd, path, mode);
}
