#pragma once
// The runtime as the program sees it: the shared library, reached through mi_factory only.

#include "mi/MdlRuntime.h"
#include "tests/support/TestPaths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace mdlrt::test {

// CTest hands the folder over; without it, bin/ lies beside the tests folder.
inline std::string binDir()
{
    const std::string fromEnvironment = VornikTest::binDir();
    if (!fromEnvironment.empty())
        return fromEnvironment;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin").string();
}

// Keeps every logged line as "<severity>:<text>".
class RecordingLogger final : public mi::base::Interface_implement<mi::base::ILogger> {
public:
    void message(mi::base::Message_severity level, const char*, const mi::base::Message_details&, const char* text) override
    {
        std::lock_guard lock(mutex);
        lines.emplace_back(std::to_string(level) + ":" + text);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class RuntimeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        libraryPath = binDir() + "/plugins/mdl/libmdl_sdk.so";
        library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        factory = reinterpret_cast<mi::neuraylib::Mi_factory_function>(dlsym(library, "mi_factory"));
        ASSERT_NE(factory, nullptr);
        neuray = mi::base::Handle<mi::neuraylib::INeuray>(
            static_cast<mi::neuraylib::INeuray*>(factory(mi::neuraylib::INeuray::IID())));
        ASSERT_TRUE(neuray);
    }
    void TearDown() override
    {
        neuray.reset();
        if (library)
            dlclose(library);
    }

    std::string libraryPath;
    void* library = nullptr;
    mi::neuraylib::Mi_factory_function factory = nullptr;
    mi::base::Handle<mi::neuraylib::INeuray> neuray;
};

} // namespace mdlrt::test
