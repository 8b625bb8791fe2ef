#include "core/files/FolderLock.h"

#include "core/files/ProcessTemporaries.h"
#include "core/files/StageMarker.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Zelk::Core {

namespace {

namespace fs = std::filesystem;

std::atomic<void (*)(const std::string&)> s_waitNotice{nullptr};

// How long a run waits for another run's commit: a commit is renames and flushes, seconds on
// the slowest disk; a run stopped inside one (SIGSTOP) holds it forever.
int commitWaitSeconds()
{
    const char* value = std::getenv("VORNIK_COMMIT_WAIT_SECONDS");
    const int seconds = value ? std::atoi(value) : 0;
    return seconds > 0 ? seconds : 120;
}

// The other live runs whose stages lie in the folder, by process id, for a line about them.
std::string runningStageOwners(const std::string& folder)
{
    std::vector<std::string> owners;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const pid_t owner = temporaryOwner(name, stageNamePrefix);
        if (isOutputStageName(name) && owner != ::getpid() && stageState(folder, name) == StageState::Running)
            owners.push_back(std::to_string(owner));
    }
    if (owners.empty())
        return "another run";
    std::string named = owners.size() == 1 ? "the run " : "one of the runs ";
    for (std::size_t i = 0; i < owners.size(); ++i)
        named += (i ? ", " : "") + owners[i];
    return named;
}

bool tryLock(int fd, bool exclusive)
{
    while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace

FolderLock::FolderLock(const std::string& folder, Kind kind)
{
    std::error_code ignored;
    const fs::path normal = fs::absolute(folder, ignored).lexically_normal();
    std::vector<fs::path> folders;
    for (fs::path at = normal; !at.empty(); at = at.parent_path()) {
        if (!at.has_filename() && at != at.root_path())
            continue;
        folders.push_back(at);
        if (at == at.root_path())
            break;
    }
    // From the top folder down.
    for (auto it = folders.rbegin(); it != folders.rend() && m_held; ++it) {
        const bool exclusive = kind == Kind::Commit && it == std::prev(folders.rend());
        const int fd = ::open(it->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened (missing, no read permission) is none another run
        // of this user replaces.
        if (fd < 0)
            continue;
        m_fds.push_back(fd);
        m_held = take(fd, it->string(), exclusive);
    }
}

FolderLock::~FolderLock()
{
    for (const int fd : m_fds)
        ::close(fd);
}

bool FolderLock::take(int fd, const std::string& path, bool exclusive)
{
    if (tryLock(fd, exclusive))
        return true;
    const int bound = commitWaitSeconds();
    m_holder = runningStageOwners(path);
    if (const auto notice = s_waitNotice.load())
        notice("Waiting for " + m_holder + " to end its commit into '" + path + "' (at most " + std::to_string(bound) +
               " s)");
    for (int tries = bound * 10; tries > 0; --tries) {
        ::usleep(100000);
        if (tryLock(fd, exclusive))
            return true;
    }
    m_timedOut = bound;
    return false;
}

std::string FolderLock::reason() const
{
    return m_holder + " holds the folder in its commit and did not end it within " + std::to_string(m_timedOut) +
           " s (a stopped run is ended or resumed with SIGCONT)";
}

void FolderLock::setWaitNotice(void (*notice)(const std::string&))
{
    s_waitNotice.store(notice);
}

} // namespace Zelk::Core
