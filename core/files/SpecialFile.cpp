/*
 * Names the kind of a pipe, socket, device or other special file from its stat mode, and gives
 * nothing for regular files, folders and failed lookups.
 */
#include "core/files/SpecialFile.h"

#include <sys/stat.h>

namespace Zelk::Core {

std::optional<std::string> specialFileKind(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return std::nullopt;
    if (S_ISFIFO(status.st_mode))
        return "a named pipe";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "a device";
    return "a special file";
}

} // namespace Zelk::Core
