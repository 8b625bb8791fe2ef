#pragma once
// The cases and public inputs kept beside the checkout, found for the tests.

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace VornikTest {

// A path below the folder of cases and public inputs kept beside the checkout.
inline std::string sharedPath(const std::string& relative)
{
    return (std::filesystem::path(sharedDir()) / relative).string();
}

// CI lays the shared folder beside the checkout: there its absence is a fault, not a reason to
// skip.
inline bool underCI()
{
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

// The one line saying that what a test reads beside the checkout is missing; empty when it is
// there.
inline std::string missingSharedLine(const std::string& relative, const std::string& what)
{
    const std::string path = sharedPath(relative);
    std::error_code error;
    if (!sharedDir().empty() && std::filesystem::exists(path, error))
        return {};
    return "no " + what + " at " + path;
}

} // namespace VornikTest

// Ends the test when the path below the shared folder is missing: a failure under CI, a skip
// elsewhere, with one line either way.
#define VORNIK_NEED_SHARED(relative, what)                                                                             \
    if (const std::string vornikMissing = VornikTest::missingSharedLine(relative, what); vornikMissing.empty()) {     \
    } else if (VornikTest::underCI())                                                                                  \
        GTEST_FAIL() << vornikMissing << " (CI lays it beside the checkout)";                                          \
    else                                                                                                               \
        GTEST_SKIP() << vornikMissing
