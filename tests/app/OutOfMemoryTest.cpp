// How the out-of-memory end takes over a run's termination, installed once or more often.
#include "app/OutOfMemory.h"

#include <csignal>
#include <exception>
#include <new>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Installed as main installs it, then once more; the child ends as `end` makes it end.
template <class End>
void installedTwiceThen(End end)
{
    Vornik::installOutOfMemoryEnd();
    Vornik::installOutOfMemoryEnd();
    Vornik::setOutOfMemoryActivity(QStringLiteral("testing"));
    end();
}

} // namespace

// A std::bad_alloc no code caught ends with exit code 1; any other reason to terminate keeps
// the standard abort, however often the end was installed.
TEST(OutOfMemoryDeathTest, TerminatesForBadAllocOnlyHoweverOftenInstalled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(installedTwiceThen([] { std::thread([] { throw std::bad_alloc(); }).join(); }),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(installedTwiceThen([] { std::terminate(); }), ::testing::KilledBySignal(SIGABRT), "");
}
