// The CPU count every pool is sized by: the cgroup quota read from a fake hierarchy, and the
// count under a narrowed affinity mask.
#include "core/cpus/UsableCpus.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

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

TEST_F(FakeCgroups, theUnifiedHierarchysQuotaIsRoundedUpToWholeCpus)
{
    write("box/cpu.max", "150000 100000\n");
    EXPECT_EQ(quota("0::/box\n"), 2u);
    write("box/cpu.max", "max 100000\n");
    EXPECT_EQ(quota("0::/box\n"), 0u);
}

// A limit set on a parent holds for the cgroups below it; the lowest one counts.
TEST_F(FakeCgroups, theLowestQuotaOfTheCgroupAndItsParentsCounts)
{
    write("outer/cpu.max", "200000 100000\n");
    write("outer/inner/cpu.max", "max 100000\n");
    EXPECT_EQ(quota("0::/outer/inner\n"), 2u);
    write("outer/inner/cpu.max", "400000 100000\n");
    EXPECT_EQ(quota("0::/outer/inner\n"), 2u);
}

TEST_F(FakeCgroups, theVersionOneCpuControllerIsReadWhereverItIsMounted)
{
    write("cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n");
    write("cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(quota("4:memory:/job\n3:cpu,cpuacct:/job\n"), 3u);
    write("cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n");
    EXPECT_EQ(quota("3:cpu,cpuacct:/job\n"), 0u);
}

TEST_F(FakeCgroups, missingOrDamagedFilesSetNoQuota)
{
    EXPECT_EQ(quota(""), 0u);
    EXPECT_EQ(quota("0::/absent\n"), 0u);
    write("box/cpu.max", "lots\n");
    EXPECT_EQ(quota("0::/box\n"), 0u);
    write("box/cpu.max", "100000 0\n");
    EXPECT_EQ(quota("0::/box\n"), 0u);
    EXPECT_EQ(quota("garbage without colons\n"), 0u);
}

// The count is read once per process, so a child process under a narrowed mask reports it.
TEST(UsableCpus, aNarrowedAffinityMaskIsTheCount)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "needs two CPUs";
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &all)) {
                    CPU_SET(cpu, &one);
                    break;
                }
            sched_setaffinity(0, sizeof(one), &one);
            _exit(Zelk::Core::usableCpuCount() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
