#include "core/files/StopSignalRemovals.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {

namespace {

enum SlotState : int { Free, Writing, InUse };

struct Removal
{
    std::atomic<int> state{Free};
    char path[PATH_MAX]{};
    // "<prefix><pid>" of the entries of the folder `path` that go; empty: `path` itself goes.
    char name[NAME_MAX + 1]{};
};

// The run's temporaries: the program's folder, its lock, the MDL runtime's folders. Initialised
// by the compiler (zeros in .bss): a constructor run at start would touch each of its 17 pages.
constinit Removal s_removals[16];
// How many entries are in use: a run that registered none passes over the table's pages.
constinit std::atomic<int> s_inUse{0};

bool registerRemoval(const std::string& path, const std::string& name)
{
    if (path.size() >= PATH_MAX || name.size() > NAME_MAX)
        return false;
    // A runtime loaded again registers its folder again.
    for (const Removal& removal : s_removals)
        if (removal.state.load() == InUse && path == removal.path && name == removal.name)
            return true;
    for (Removal& removal : s_removals) {
        int expected = Free;
        if (!removal.state.compare_exchange_strong(expected, Writing))
            continue;
        std::memcpy(removal.path, path.c_str(), path.size() + 1);
        std::memcpy(removal.name, name.c_str(), name.size() + 1);
        s_inUse.fetch_add(1);
        removal.state.store(InUse);
        return true;
    }
    return false;
}

// Whether the entry `entry` of a folder is "<name>" or "<name>_<more>".
bool isRunTemporary(const char* entry, const char* name)
{
    const std::size_t size = std::strlen(name);
    return std::strncmp(entry, name, size) == 0 && (entry[size] == '\0' || entry[size] == '_');
}

// Calls `visit` with each entry of the folder open as `fd` but "." and ".."; entries are read
// with getdents64 into a buffer on the stack (opendir allocates). Entries removed while the
// folder is read may hide others: it is read again until a pass visits none that `visit` takes.
template <typename Visit>
void forEachEntry(int fd, Visit visit)
{
    for (bool took = true; took;) {
        took = false;
        ::lseek(fd, 0, SEEK_SET);
        alignas(8) char buffer[2048];
        for (ssize_t size; (size = ::getdents64(fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < size;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 && visit(entry->d_name))
                    took = true;
            }
    }
}

// Removes the entry `name` of the folder open as `parentFd` with everything below it; false
// when it is still there (a folder listing goes on only while it takes entries, so an entry
// that cannot go must not count as taken).
bool removeTreeAt(int parentFd, const char* name, int depth)
{
    if (::unlinkat(parentFd, name, 0) == 0)
        return true;
    if ((errno != EISDIR && errno != EPERM) || depth >= 64)
        return false;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    forEachEntry(fd, [fd, depth](const char* entry) { return removeTreeAt(fd, entry, depth + 1); });
    ::close(fd);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

} // namespace

bool removeOnStopSignal(const std::string& path)
{
    return registerRemoval(path, {});
}

bool removeOnStopSignal(const std::string& folder, const std::string& prefix)
{
    return registerRemoval(folder, prefix + std::to_string(::getpid()));
}

void keepOnStopSignal(const std::string& path)
{
    for (Removal& removal : s_removals) {
        int expected = InUse;
        if (removal.state.load() != InUse || path != removal.path || !removal.state.compare_exchange_strong(expected, Writing))
            continue;
        removal.state.store(Free);
        s_inUse.fetch_sub(1);
    }
}

void removeStopSignalTemporaries()
{
    if (s_inUse.load() == 0)
        return;
    for (Removal& removal : s_removals) {
        int expected = InUse;
        if (!removal.state.compare_exchange_strong(expected, Writing))
            continue;
        if (removal.name[0] == '\0') {
            removeTreeForSignal(removal.path);
        } else if (const int fd = ::open(removal.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            const char* name = removal.name;
            forEachEntry(fd, [fd, name](const char* entry) {
                return isRunTemporary(entry, name) && removeTreeAt(fd, entry, 1);
            });
            ::close(fd);
        }
        removal.state.store(Free);
        s_inUse.fetch_sub(1);
    }
}

void removeTreeForSignal(const char* path, const char* last)
{
    if (last) {
        if (const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
            forEachEntry(fd, [fd, last](const char* entry) { return std::strcmp(entry, last) != 0 && removeTreeAt(fd, entry, 1); });
            ::unlinkat(fd, last, 0);
            ::close(fd);
        }
    }
    // A writer that made an entry meanwhile leaves the folder for the next pass, until it is gone.
    struct stat info {};
    for (int pass = 0; pass < 100 && !removeTreeAt(AT_FDCWD, path, 0) && ::lstat(path, &info) == 0; ++pass) {
    }
}

} // namespace Zelk::Core
