#include "core/files/StageMarker.h"

#include "core/files/ProcessTemporaries.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {

const char stageNamePrefix[] = ".vornik-stage-";
const char stageMarkerName[] = ".vornik-stage-marker";

namespace {

namespace fs = std::filesystem;

const char* const markerName = stageMarkerName;
// What a marker holds, longest: the version, the pid and the random end of the stage's name.
constexpr std::size_t markerLimit = 256;

// "vornik-stage 1 <pid> <end>\n" for the stage named "<prefix><pid>_<end>".
std::string markerText(const std::string& stageName)
{
    const std::string rest = stageName.substr(sizeof stageNamePrefix - 1);
    const std::size_t split = rest.find('_');
    return "vornik-stage 1 " + rest.substr(0, split) + ' ' + rest.substr(split + 1) + '\n';
}

// Creates the stage's marker, locks it, then writes its text and flushes it: the descriptor
// that holds the lock, or -1 with errno set.
int writeMarker(const std::string& stage)
{
    const std::string text = markerText(fs::path(stage).filename().string());
    const int fd = ::open((fs::path(stage) / markerName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    int locked = -1;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    errno = 0;
    if (locked == 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0)
        return fd;
    const int error = errno != 0 ? errno : ENOSPC;
    ::close(fd);
    errno = error;
    return -1;
}

// A stage's marker as another run finds it.
struct FoundMarker
{
    bool regular = true;
    // 0: free; EWOULDBLOCK: held; another errno: the file system cannot tell.
    int lock = 0;
    std::string text;
};

FoundMarker readMarker(int fd)
{
    FoundMarker found;
    struct stat info {};
    found.regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!found.regular)
        return found;
    // A shared lock, let go with the descriptor: it meets the owner's exclusive one.
    found.lock = ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
    char text[markerLimit];
    const ssize_t size = ::read(fd, text, sizeof text);
    if (size > 0)
        found.text.assign(text, std::size_t(size));
    return found;
}

// Whether the folder holds no entry but its marker.
bool holdsOnlyMarker(const fs::path& stage)
{
    std::error_code error;
    for (fs::directory_iterator it(stage, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() != markerName)
            return false;
    return !error;
}

// Whether the name ends in "_" and the six letters or digits of a stage a run made.
bool hasMadeEnd(const std::string& name)
{
    const std::size_t split = name.rfind('_');
    if (split == std::string::npos || name.size() - split - 1 != 6)
        return false;
    for (std::size_t i = split + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Whether the folder holds an entry of a stage's own (a commit's plan, an entry moved aside).
bool holdsStageEntry(const fs::path& stage)
{
    std::error_code error;
    for (fs::directory_iterator it(stage, error), end; !error && it != end; it.increment(error))
        if (isOutputStageName(it->path().filename().string()))
            return true;
    return false;
}

} // namespace

StageLock::~StageLock()
{
    release();
}

StageLock::StageLock(StageLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

StageLock& StageLock::operator=(StageLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void StageLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool isOutputStageName(const std::string& name)
{
    return name.rfind(stageNamePrefix, 0) == 0;
}

std::optional<MarkedStage> createMarkedStage(const std::string& folder)
{
    const std::optional<std::string> path = makeTemporaryFolder(folder, stageNamePrefix);
    if (!path)
        return std::nullopt;
    if (const int fd = writeMarker(*path); fd >= 0)
        return MarkedStage{*path, StageLock(fd)};
    const int error = errno;
    std::error_code ignored;
    fs::remove_all(*path, ignored);
    errno = error;
    return std::nullopt;
}

StageState stageState(const std::string& folder, const std::string& name)
{
    const pid_t owner = temporaryOwner(name, stageNamePrefix);
    const fs::path path = fs::path(folder) / name;
    struct stat info {};
    if (owner <= 1 || name.find('_') == std::string::npos || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return StageState::NotAStage;
    const auto byPid = [owner](StageState gone) { return isProcessRunning(owner) ? StageState::Running : gone; };
    const int fd = ::open((path / markerName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Another user's stage: its marker is not ours to read or lock, and only its pid tells.
    if (fd < 0 && errno == EACCES)
        return byPid(StageState::NotAStage);
    if (fd < 0 && errno != ENOENT)
        return StageState::NotAStage;
    FoundMarker marker;
    if (fd >= 0) {
        marker = readMarker(fd);
        ::close(fd);
    }
    if (!marker.regular)
        return StageState::NotAStage;
    if (marker.lock == EWOULDBLOCK || (marker.lock != 0 && isProcessRunning(owner)))
        return StageState::Running;
    const std::string expected = markerText(name);
    if (marker.text == expected)
        return StageState::Dead;
    // A stage whose removal lost its marker first (as runs before this order did): what it
    // holds shows it a stage, by the name a run gives it or by entries of a stage's own.
    if (fd < 0 && !holdsOnlyMarker(path) && (hasMadeEnd(name) || holdsStageEntry(path)))
        return byPid(StageState::Dead);
    // Cut short by a kill before its text was written; or its run is between making the marker
    // and locking it, while its pid runs.
    if (expected.compare(0, marker.text.size(), marker.text) == 0 && holdsOnlyMarker(path))
        return byPid(StageState::Unmarked);
    return StageState::NotAStage;
}

void removeUnmarkedStage(const std::string& stage)
{
    ::unlink((fs::path(stage) / markerName).c_str());
    ::rmdir(stage.c_str());
}

} // namespace Zelk::Core
