#include "core/files/StageMarker.h"

#include "core/files/ProcessTemporaries.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {

const char stageNamePrefix[] = ".vornik-stage-";

namespace {

namespace fs = std::filesystem;

const char markerName[] = ".vornik-stage-marker";
// What a marker holds, longest: the version, the pid and the random end of the stage's name.
constexpr std::size_t markerLimit = 256;

// "vornik-stage 1 <pid> <end>\n" for the stage named "<prefix><pid>_<end>".
std::string markerText(const std::string& stageName)
{
    const std::string rest = stageName.substr(sizeof stageNamePrefix - 1);
    const std::size_t split = rest.find('_');
    return "vornik-stage 1 " + rest.substr(0, split) + ' ' + rest.substr(split + 1) + '\n';
}

bool writeMarker(const std::string& stage)
{
    const std::string text = markerText(fs::path(stage).filename().string());
    const int fd = ::open((fs::path(stage) / markerName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    const int error = written ? 0 : errno != 0 ? errno : ENOSPC;
    ::close(fd);
    errno = error;
    return written;
}

std::string markerOf(const fs::path& stage)
{
    const int fd = ::open((stage / markerName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[markerLimit];
    const ssize_t size = ::read(fd, text, sizeof text);
    ::close(fd);
    return size > 0 ? std::string(text, std::size_t(size)) : std::string();
}

} // namespace

bool isOutputStageName(const std::string& name)
{
    return name.rfind(stageNamePrefix, 0) == 0;
}

std::string createMarkedStage(const std::string& folder)
{
    const std::string stage = makeTemporaryFolder(folder, stageNamePrefix);
    if (stage.empty())
        return {};
    if (writeMarker(stage))
        return stage;
    const int error = errno;
    std::error_code ignored;
    fs::remove_all(stage, ignored);
    errno = error;
    return {};
}

StageState stageState(const std::string& folder, const std::string& name)
{
    const pid_t owner = temporaryOwner(name, stageNamePrefix);
    const fs::path path = fs::path(folder) / name;
    struct stat info {};
    if (owner <= 1 || name.find('_') == std::string::npos || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return StageState::NotAStage;
    if (isProcessRunning(owner))
        return StageState::Running;
    if (markerOf(path) == markerText(name))
        return StageState::Dead;
    std::error_code ignored;
    return fs::is_empty(path, ignored) ? StageState::Unmarked : StageState::NotAStage;
}

} // namespace Zelk::Core
