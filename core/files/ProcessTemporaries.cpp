/*
 * Builds names that carry a process id, reads the id back out of such names, and removes entries
 * whose process is gone. The builder and the parser share one form, prefix then digits then an
 * optional "_" part, so they must change together. createTemporaryFolder sweeps and then creates,
 * while makeTemporaryFolder only creates.
 */
#include "core/files/ProcessTemporaries.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {

pid_t temporaryOwner(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    long long pid = 0;
    std::size_t i = prefix.size();
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        pid = pid * 10 + (name[i] - '0');
        // Checked at each digit, before pid can overflow: 2147483647 passes, 2147483648 gives 0.
        if (pid > 0x7fffffff)
            return 0;
    }
    // With prefix "x-", "x-12" and "x-12_ab" give 12, while "x-_ab" and "x-12b" give 0.
    if (i == prefix.size() || (i < name.size() && name[i] != '_'))
        return 0;
    return static_cast<pid_t>(pid);
}

bool isProcessRunning(pid_t pid)
{
    // EPERM: it runs under another user.
    return kill(pid, 0) == 0 || errno == EPERM;
}

std::string processTemporaryName(const std::string& prefix)
{
    return prefix + std::to_string(::getpid());
}

void removeStaleTemporaries(const std::string& folder, const std::string& prefix)
{
    namespace fs = std::filesystem;
    // Collected first and removed afterwards, so the folder does not change under the iterator.
    std::vector<fs::path> stale;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const pid_t owner = temporaryOwner(it->path().filename().string(), prefix);
        // Owner 0 means a name of another form, and kill(0, 0) would ask about the caller's
        // process group.
        if (owner > 1 && !isProcessRunning(owner))
            stale.push_back(it->path());
    }
    for (const fs::path& path : stale) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

std::optional<std::string> createTemporaryFolder(const std::string& folder, const std::string& prefix)
{
    removeStaleTemporaries(folder, prefix);
    return makeTemporaryFolder(folder, prefix);
}

std::optional<std::string> makeTemporaryFolder(const std::string& folder, const std::string& prefix)
{
    const std::string base = (std::filesystem::path(folder) / processTemporaryName(prefix)).string() + '_';
    if (const std::string end = testTemporaryEnd(); !end.empty()) {
        const std::string planted = base + end;
        if (::mkdir(planted.c_str(), 0700) == 0)
            return planted;
        // A taken name falls through to the random one below.
        if (errno != EEXIST)
            return std::nullopt;
    }
    std::string path = base + "XXXXXX";
    if (!::mkdtemp(path.data()))
        return std::nullopt;
    return path;
}

std::string testTemporaryEnd()
{
    const char* value = std::getenv("VORNIK_TEST_TEMPORARY_END");
    return value ? value : "";
}

} // namespace Zelk::Core
