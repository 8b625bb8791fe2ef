/*
 * Keeps one process-wide list of regular files, guarded by a mutex, with the device, inode and
 * canonical path of each. Device and inode answer whether a path is a noted file; the stored path
 * answers whether one lies below a folder.
 */
#include "core/files/RunInputs.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace Zelk::Core {

namespace {

namespace fs = std::filesystem;

struct RunInput
{
    dev_t device;
    ino_t inode;
    fs::path path;
};

std::mutex s_mutex;
std::vector<RunInput> s_inputs;

fs::path canonicalPath(const std::string& path)
{
    std::error_code ignored;
    // The weak form also takes a path whose last parts do not exist yet.
    return fs::weakly_canonical(fs::absolute(path, ignored), ignored);
}

} // namespace

void noteRunInput(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const std::lock_guard<std::mutex> lock(s_mutex);
    // A file noted again, through a link too, keeps its first path.
    for (const RunInput& input : s_inputs)
        if (input.device == info.st_dev && input.inode == info.st_ino)
            return;
    s_inputs.push_back({info.st_dev, info.st_ino, canonicalPath(path)});
}

bool isRunInput(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    const std::lock_guard<std::mutex> lock(s_mutex);
    for (const RunInput& input : s_inputs)
        if (input.device == info.st_dev && input.inode == info.st_ino)
            return true;
    return false;
}

std::string runInputBelow(const std::string& path)
{
    const fs::path folder = canonicalPath(path);
    const std::lock_guard<std::mutex> lock(s_mutex);
    for (const RunInput& input : s_inputs) {
        // For folder "/a/b", "/a/b/c" gives "c" and counts, while "/a/x" gives "../x" and does
        // not.
        const fs::path relative = input.path.lexically_relative(folder);
        if (!relative.empty() && *relative.begin() != "..")
            return input.path.string();
    }
    return {};
}

} // namespace Zelk::Core
