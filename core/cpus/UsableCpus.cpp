/*
 * Works out a CPU count as the smaller of the affinity mask's size and the cgroup's CPU quota.
 * usableCpuCount reads the process's cgroup list and hands it to cgroupCpuQuota, which picks the
 * hierarchy for each line and walks from the named group up to the root. Throughout, a quota of 0
 * means that none was found, so unreadable files simply leave the affinity count in force.
 */
#include "core/cpus/UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace Zelk::Core {

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// CPUs of a quota over a period, rounded up; 0 when the texts set none ("max", empty, not numbers).
unsigned quotaCpus(const std::string& quotaText, const std::string& periodText)
{
    // "max" fails to parse as a number, while a negative quota parses and is turned away by the
    // sign check below.
    long long quota = 0;
    long long period = 0;
    if (!(std::istringstream(quotaText) >> quota) || !(std::istringstream(periodText) >> period))
        return 0;
    if (quota <= 0 || period <= 0)
        return 0;
    // Adding period - 1 rounds up: 150000 over 100000 gives 249999 / 100000, so 2 CPUs.
    return static_cast<unsigned>(std::min<long long>((quota + period - 1) / period, UINT32_MAX));
}

// The cgroup's own quota, v2 first ("cpu.max": "<quota|max> <period>"), then v1.
unsigned folderQuota(const std::string& folder, bool unified)
{
    if (unified) {
        std::istringstream line(fileText(folder + "/cpu.max"));
        std::string quota;
        std::string period;
        line >> quota >> period;
        return quotaCpus(quota, period);
    }
    return quotaCpus(fileText(folder + "/cpu.cfs_quota_us"), fileText(folder + "/cpu.cfs_period_us"));
}

// The lowest quota of a cgroup and of its parents up to the hierarchy's root.
unsigned pathQuota(const std::string& hierarchy, std::string path, bool unified)
{
    // 0 stands for no quota yet, so it must stay out of the minimum or it would win over every
    // real limit.
    unsigned lowest = 0;
    for (;;) {
        const unsigned own = folderQuota(hierarchy + path, unified);
        if (own != 0)
            lowest = lowest == 0 ? own : std::min(lowest, own);
        if (path.empty() || path == "/")
            return lowest;
        const size_t slash = path.find_last_of('/');
        // "/a/b" becomes "/a", then "/", which is read too before the loop returns.
        path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    }
}

bool listsController(const std::string& controllers, const std::string& name)
{
    // Whole names are compared, so "cpuset" or "cpuacct" does not pass for "cpu".
    std::istringstream list(controllers);
    for (std::string controller; std::getline(list, controller, ',');)
        if (controller == name)
            return true;
    return false;
}

unsigned affinityCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    // Reached when the mask cannot be read; hardware_concurrency may return 0, hence the floor of
    // 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

unsigned cgroupCpuQuota(const std::string& procSelfCgroup, const std::string& cgroupRoot)
{
    // Lines "<id>:<controllers>:<path>"; "0::<path>" is the unified (v2) hierarchy.
    std::istringstream lines(procSelfCgroup);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find(':');
        // Only the first two colons split the line, so a path may hold more of them:
        // "4:cpu,cpuacct:/a" gives "cpu,cpuacct" and "/a".
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        // Such a path would lead out of cgroupRoot once appended to it.
        if (path.find("/..") != std::string::npos)
            continue;
        if (controllers.empty() && line.compare(0, first, "0") == 0) {
            if (const unsigned quota = pathQuota(cgroupRoot, path, true))
                return quota;
        } else if (listsController(controllers, "cpu")) {
            for (const char* folder : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"})
                if (const unsigned quota = pathQuota(cgroupRoot + folder, path, false))
                    return quota;
        }
    }
    return 0;
}

unsigned usableCpuCount()
{
    // A static's initializer runs once even with concurrent first callers; later changes to the
    // mask or quota go unseen.
    static const unsigned count = [] {
        const unsigned affinity = affinityCpus();
        const unsigned quota = cgroupCpuQuota(fileText("/proc/self/cgroup"), "/sys/fs/cgroup");
        return quota == 0 ? affinity : std::max(1u, std::min(affinity, quota));
    }();
    return count;
}

} // namespace Zelk::Core
