// Entry of every unit and end-to-end test program: gives each test the environment it relies on
// before GoogleTest starts, whether it runs under CTest or by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::string executableFolder()
{
    char buffer[4096];
    const ssize_t size = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (size <= 0)
        return {};
    const std::string path(buffer, static_cast<size_t>(size));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The build writes the fixture and binary folders beside the test programs, so that no
// absolute path is compiled in.
void loadTestPaths()
{
    std::ifstream file(executableFolder() + "/vornik_test_paths.txt");
    std::string line;
    while (std::getline(file, line)) {
        const auto equal = line.find('=');
        if (equal != std::string::npos)
            ::setenv(line.substr(0, equal).c_str(), line.substr(equal + 1).c_str(), 0);
    }
}

// `python3` on PATH is the interpreter the build found (tests/CMakeLists.txt), for this process
// and the programs it starts, however the caller's PATH reaches one.
void putBuildsPythonFirst()
{
    const char* folder = std::getenv("VORNIK_TEST_PYTHON_DIR");
    if (!folder || ::access((std::string(folder) + "/python3").c_str(), X_OK) != 0)
        return;
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (std::string(folder) + (path && *path ? std::string(":") + path : std::string())).c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Deterministic runs: no display, and no Vulkan device. Whatever the caller's environment
    // says, the Vulkan loader finds no driver, in this process and in the programs it starts;
    // a test that needs lavapipe points both variables at it itself before the loader is used.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    for (const char* variable : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES"})
        ::setenv(variable, "/nonexistent.json", 1);
    ::unsetenv("VK_ADD_DRIVER_FILES");
    // Settings the code under test writes (graph thumbnail modes, preferences) go to a
    // folder of the tests, never to the user's own configuration.
    const char* temp = std::getenv("TMPDIR");
    ::setenv("XDG_CONFIG_HOME", (std::string(temp && *temp ? temp : "/tmp") + "/vornik-test-config").c_str(), 1);
    loadTestPaths();
    putBuildsPythonFirst();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
