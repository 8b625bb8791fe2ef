// The CPU count every pool is sized by: the cgroup quota read from a fake hierarchy, and the
// count under a narrowed affinity mask.
#include "core/cpus/UsableCpus.h"
#include "tests/support/AffinityMask.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FakeCgroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vornik-cgroups-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& relative, const std::string& text) const
    {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    unsigned quota(const std::string& procSelfCgroup) const
    {
        return Zelk::Core::cgroupCpuQuota(procSelfCgroup, root.string());
    }

    fs::path root;
};

// Each case is a fresh hierarchy: its files, the process's cgroup lines and the quota read.
TEST_F(FakeCgroups, theQuotaIsTheLowestOfTheCgroupAndItsParentsInWholeCpus)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        const char* procSelfCgroup;
        unsigned cpus;
    } cases[] = {
        {"rounded up", {{"box/cpu.max", "150000 100000\n"}}, "0::/box\n", 2},
        {"no limit", {{"box/cpu.max", "max 100000\n"}}, "0::/box\n", 0},
        {"a parent's limit holds below it",
         {{"outer/cpu.max", "200000 100000\n"}, {"outer/inner/cpu.max", "max 100000\n"}}, "0::/outer/inner\n", 2},
        {"the lowest one counts",
         {{"outer/cpu.max", "200000 100000\n"}, {"outer/inner/cpu.max", "400000 100000\n"}}, "0::/outer/inner\n", 2},
        {"version 1 where it is mounted",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         "4:memory:/job\n3:cpu,cpuacct:/job\n", 3},
        {"version 1 without a limit",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         "3:cpu,cpuacct:/job\n", 0},
        {"no lines", {}, "", 0},
        {"no such cgroup", {}, "0::/absent\n", 0},
        {"not a number", {{"box/cpu.max", "lots\n"}}, "0::/box\n", 0},
        {"no period", {{"box/cpu.max", "100000 0\n"}}, "0::/box\n", 0},
        {"a damaged line", {}, "garbage without colons\n", 0},
    };
    for (const auto& c : cases) {
        fs::remove_all(root);
        fs::create_directories(root);
        for (const auto& [relative, text] : c.files)
            write(relative, text);
        EXPECT_EQ(quota(c.procSelfCgroup), c.cpus) << c.name;
    }
}

// The count is read once per process, so a child process under a narrowed mask reports it.
TEST(UsableCpus, aNarrowedAffinityMaskIsTheCount)
{
    cpu_set_t one;
    if (!VornikTest::narrowedAffinity(1, one))
        GTEST_SKIP() << "needs two CPUs";
    EXPECT_EXIT(
        {
            sched_setaffinity(0, sizeof(one), &one);
            _exit(Zelk::Core::usableCpuCount() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
