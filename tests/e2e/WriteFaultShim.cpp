// A library the end-to-end tests preload into the program to fail or hold its writes into one
// folder, or to change a file under its reads, without root and without a file system of its own:
//   VORNIK_TEST_WRITE_FOLDER  the folder (its canonical path) whose files the faults concern;
//   VORNIK_TEST_WRITE_BUDGET  bytes written there before every further write fails with ENOSPC,
//                             as on a disk that fills;
//   VORNIK_TEST_WRITE_PAUSE   a file created at the first write there, which then waits (for a
//                             signal to stop the program in the middle of writing);
//   VORNIK_TEST_READ_CHANGES  a file (its canonical path) that grows by a line at the program's
//                             first read of it, as when another process rewrites it meanwhile.
// write, pwrite, writev and fwrite are taken: the program, Qt, libzip and FreeImage write
// through them; read is taken for the file that changes.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

struct Settings
{
    std::string folder;
    long long budget = -1;
    std::string pause;
    std::string changing;

    Settings()
    {
        if (const char* value = std::getenv("VORNIK_TEST_WRITE_FOLDER"))
            folder = std::string(value) + '/';
        if (const char* value = std::getenv("VORNIK_TEST_WRITE_BUDGET"))
            budget = std::atoll(value);
        if (const char* value = std::getenv("VORNIK_TEST_WRITE_PAUSE"))
            pause = value;
        if (const char* value = std::getenv("VORNIK_TEST_READ_CHANGES"))
            changing = value;
    }
};

const Settings& settings()
{
    static const Settings s;
    return s;
}

std::atomic<long long> s_written{0};
std::atomic<bool> s_paused{false};
std::atomic<bool> s_changed{false};

// The path fd is open on; empty when it cannot be read.
std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t size = ::readlink(link, target, sizeof target - 1);
    return size > 0 ? std::string(target, std::size_t(size)) : std::string();
}

bool inFolder(int fd)
{
    return settings().folder.size() > 1 && pathOf(fd).rfind(settings().folder, 0) == 0;
}

// How many of `size` bytes may be written to fd; -1 with errno set when none may.
long long allowed(int fd, std::size_t size)
{
    if (!inFolder(fd))
        return (long long)size;
    if (!settings().pause.empty() && !s_paused.exchange(true)) {
        const int marker = ::open(settings().pause.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (marker >= 0)
            ::close(marker);
        for (int second = 0; second < 60; ++second)
            ::sleep(1);
    }
    if (settings().budget < 0)
        return (long long)size;
    const long long before = s_written.fetch_add((long long)size);
    const long long left = settings().budget - before;
    if (left <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return left < (long long)size ? left : (long long)size;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t read(int fd, void* data, size_t size)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    if (!settings().changing.empty() && !s_changed.load() && pathOf(fd) == settings().changing
        && !s_changed.exchange(true)) {
        const int other = ::open(settings().changing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (other >= 0) {
            static const auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
            realWrite(other, "changed\n", 8);
            ::close(other);
        }
    }
    return real(fd, data, size);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    const long long may = allowed(fd, size);
    return may < 0 ? -1 : real(fd, data, size_t(may));
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const long long may = allowed(fd, size);
    return may < 0 ? -1 : real(fd, data, size_t(may), offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    return pwrite(fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* pieces, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    std::size_t size = 0;
    for (int i = 0; i < count; ++i)
        size += pieces[i].iov_len;
    const long long may = allowed(fd, size);
    if (may < 0)
        return -1;
    return (std::size_t)may == size ? real(fd, pieces, count) : write(fd, pieces[0].iov_base, std::min<std::size_t>(pieces[0].iov_len, std::size_t(may)));
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    static const auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (size == 0 || count == 0)
        return 0;
    const long long may = allowed(fileno(stream), size * count);
    if (may < 0)
        return 0;
    const std::size_t written = real(data, size, std::size_t(may) / size, stream);
    // A stream cut short leaves the reason of the write that failed, as stdio does.
    if (written < count)
        errno = ENOSPC;
    return written;
}

} // extern "C"
