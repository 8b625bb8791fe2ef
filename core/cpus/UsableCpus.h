// The number of CPUs the process may use, which every worker pool of the program is sized by.
#pragma once

#include <string>

namespace Zelk::Core {

// The CPUs of the process's affinity mask (taskset, a cpuset), lowered to the CPU quota of its
// cgroup where one is set (a container's CPU limit, rounded up); at least 1. Read once per
// process.
unsigned usableCpuCount();

// The CPU quota of the cgroup the text of "/proc/self/cgroup" names, read below cgroupRoot
// (cgroup v2 "cpu.max", v1 "cpu.cfs_quota_us" over "cpu.cfs_period_us", the lowest of the
// cgroup and its parents), in whole CPUs rounded up; 0 when no quota is set.
unsigned cgroupCpuQuota(const std::string& procSelfCgroup, const std::string& cgroupRoot);

} // namespace Zelk::Core
