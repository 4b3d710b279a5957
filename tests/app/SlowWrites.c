/* Holds a program still in the middle of writing a file, so that a test can
 * kill it there: loaded with LD_PRELOAD, it lets the writes to files whose
 * path starts with $SLOW_WRITES_PREFIX through until $SLOW_WRITES_AFTER
 * bytes have gone to them, then makes the file $SLOW_WRITES_MARK and holds
 * the next such write for ever. Without SLOW_WRITES_PREFIX it changes
 * nothing. The program is then still; the test sees the mark, looks at the
 * files and sends SIGKILL. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long long written;

static int Matches(int fd)
{
    const char* prefix = getenv("SLOW_WRITES_PREFIX");
    if (!prefix || !*prefix)
        return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    return strncmp(path, prefix, strlen(prefix)) == 0;
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    static ssize_t (*next)(int, const void*, size_t);
    if (!next)
        next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (Matches(fd)) {
        const char* after = getenv("SLOW_WRITES_AFTER");
        if (written >= (after ? atoll(after) : 0)) {
            const char* mark = getenv("SLOW_WRITES_MARK");
            if (mark) {
                const int made = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (made >= 0)
                    close(made);
            }
            for (;;)
                pause();
        }
        written += (long long)size;
    }
    return next(fd, buffer, size);
}
