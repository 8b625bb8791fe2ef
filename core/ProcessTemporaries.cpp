#include "core/ProcessTemporaries.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace Zelk::Core {

namespace {

// The pid of a leftover's name after its prefix; 0 for a name of another form.
pid_t temporaryOwner(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    long long pid = 0;
    std::size_t i = prefix.size();
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        pid = pid * 10 + (name[i] - '0');
        if (pid > 0x7fffffff)
            return 0;
    }
    if (i == prefix.size() || (i < name.size() && name[i] != '_'))
        return 0;
    return static_cast<pid_t>(pid);
}

bool isRunning(pid_t pid)
{
    // EPERM: it runs under another user.
    return kill(pid, 0) == 0 || errno == EPERM;
}

// Creates a new file "<base>_<random>" that no other file or link stood at; -1 on failure.
// The name is not predictable, so no one can plant a link there first; the mode is 0666
// less the umask, as for any new file.
int createUniqueFile(const std::string& base, std::string& path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<int> letter(0, int(sizeof(kLetters)) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = base + '_';
        for (int i = 0; i < 8; ++i)
            path += kLetters[letter(random)];
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

} // namespace

std::string processTemporaryName(const std::string& prefix)
{
    return prefix + std::to_string(::getpid());
}

void removeStaleTemporaries(const std::string& folder, const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> stale;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const pid_t owner = temporaryOwner(it->path().filename().string(), prefix);
        if (owner > 1 && !isRunning(owner))
            stale.push_back(it->path());
    }
    for (const fs::path& path : stale) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

bool replaceFileContent(const std::string& path, const void* data, std::size_t size)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = target.filename().string() + ".tmp-";
    // What killed writes of this file left goes; writes still running keep theirs.
    removeStaleTemporaries(folder.string(), prefix);
    std::string temporary;
    const int fd = createUniqueFile((folder / processTemporaryName(prefix)).string(), temporary);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, static_cast<const char*>(data), size);
    if (::close(fd) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace Zelk::Core
