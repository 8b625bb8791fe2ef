#include "quelm/QuelmEngineApi.h"
#include "tests/platform/quelm_engine/LinkedBufferBuilder.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace QuelmEngineTest {
namespace {

std::string pluginPath()
{
    // CTest hands the bin folder over; without it, the one beside the tests' folder of this build.
    std::filesystem::path bin = VornikTest::binDir();
    if (bin.empty())
        bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
    return (bin / "plugins/engines/quelm_sse2_blend.so").string();
}

const std::set<std::string>& entryPointNames()
{
#define QUELM_NAME(result, name, parameters) #name,
    static const std::set<std::string> names = {QUELM_ENGINE_ENTRY_POINTS(QUELM_NAME)};
#undef QUELM_NAME
    return names;
}

class QuelmSharedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (library_)
            dlclose(library_);
    }

    template <class Function>
    Function bound(const char* name) const
    {
        return reinterpret_cast<Function>(dlsym(library_, name));
    }

    void* library_ = nullptr;
};

TEST_F(QuelmSharedLibrary, ExportsExactlyTheTwentyEightEntryPoints)
{
    ASSERT_EQ(entryPointNames().size(), std::size_t(QUELM_ENGINE_ENTRY_POINT_COUNT));
    for (const std::string& name : entryPointNames())
        EXPECT_NE(dlsym(library_, name.c_str()), nullptr) << name;

    const std::string command = "nm -D --defined-only '" + pluginPath() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> defined;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            defined.insert(name);
    }
    EXPECT_EQ(defined, entryPointNames());
}

TEST_F(QuelmSharedLibrary, RunsAHandleThroughTheBoundEntryPoints)
{
    const auto version = bound<PFN_quelmGetCurrentVersionImpl>("quelmGetCurrentVersionImpl");
    const auto contextInit = bound<PFN_quelmContextInitImpl>("quelmContextInitImpl");
    const auto contextRelease = bound<PFN_quelmContextRelease>("quelmContextRelease");
    const auto handleInit = bound<PFN_quelmHandleInit>("quelmHandleInit");
    const auto handleGetDesc = bound<PFN_quelmHandleGetDesc>("quelmHandleGetDesc");
    const auto handleRelease = bound<PFN_quelmHandleRelease>("quelmHandleRelease");
    ASSERT_TRUE(version && contextInit && contextRelease && handleInit && handleGetDesc && handleRelease);

    QuelmVersion_ record;
    ASSERT_EQ(version(&record, QUELM_API_VERSION), QuelmStatus_Ok);
    EXPECT_EQ(record.engineId, QuelmEngineID_Sse2Cpu);
    EXPECT_EQ(record.loadStatus, 0u);

    QuelmContext_* context = nullptr;
    ASSERT_EQ(contextInit(&context, nullptr, QUELM_API_VERSION, 0), QuelmStatus_Ok);
    const auto bytes = buildLinkedBuffer(samplePlan()).bytes;
    QuelmHandle_* handle = nullptr;
    ASSERT_EQ(handleInit(&handle, context, bytes.data(), bytes.size(), nullptr), QuelmStatus_Ok);
    QuelmHandleDesc_ desc;
    EXPECT_EQ(handleGetDesc(handle, &desc), QuelmStatus_Ok);
    EXPECT_EQ(desc.outputCount, 3u);
    EXPECT_EQ(handleRelease(handle), QuelmStatus_Ok);
    EXPECT_EQ(contextRelease(context), QuelmStatus_Ok);
}

} // namespace
} // namespace QuelmEngineTest
