#pragma once
// The folders CTest hands every test program.

#include <cstdlib>
#include <string>

namespace VornikTest {

// Folders handed to every test by CTest's environment.
inline std::string envPath(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

inline std::string dataDir() { return envPath("VORNIK_TEST_DATA_DIR"); }
inline std::string binDir() { return envPath("VORNIK_BIN_DIR"); }
// Cases and public inputs kept beside the checkout; absent where the checkout stands alone.
inline std::string sharedDir() { return envPath("VORNIK_SHARED_DIR"); }

} // namespace VornikTest
