// A program that calls a library of its own through entry points opened on demand
// (vornik_link_on_demand): the library is not loaded before the first call, and every call,
// the first ones on several threads at once among them, reaches it with its arguments intact.
#include "core/libraries/OnDemandLibrary.h"
#include "tests/core/libraries/OnDemandFixture.h"
#include "tests/support/LibraryLoaded.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

bool fixtureLoaded()
{
    return VornikTest::libraryLoaded(ON_DEMAND_FIXTURE_SONAME);
}

void expectWeighted(const OnDemandFixture::Weighted& result)
{
    EXPECT_EQ(result.integers, 654321);
    EXPECT_EQ(result.reals, 1 * 1.0 + 2 * 2.0 + 4 * 3.0 + 8 * 4.0 + 16 * 5.0 + 32 * 6.0 + 64 * 7.0 + 128 * 8.0);
    EXPECT_EQ(result.stacked, 7 - 2 * 9);
}

OnDemandFixture::Weighted callWeighted()
{
    return OnDemandFixture::weighted(1, 2, 3, 4, 5, 6, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 7, 9.0);
}

} // namespace

TEST(OnDemandLibrary, FirstCallsOnManyThreadsOpenTheLibraryAndKeepEveryArgument)
{
    ASSERT_FALSE(fixtureLoaded()) << "the program named the library for the loader";
    constexpr int threadCount = 8;
    std::atomic<int> waiting{threadCount};
    std::vector<OnDemandFixture::Weighted> results(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            results[i] = callWeighted();
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(fixtureLoaded());
    for (const OnDemandFixture::Weighted& result : results)
        expectWeighted(result);
    expectWeighted(callWeighted());
}

TEST(OnDemandLibrary, VariadicCallsAndExceptionsPassThroughTheEntryPoints)
{
    // Both first calls: the opening keeps %al, the count of vector registers of a variadic call.
    EXPECT_EQ(OnDemandFixture::sumOf(3, 0.5, 1.25, 2.0), 3.75);
    EXPECT_THROW(
        {
            try {
                OnDemandFixture::fail("from the library");
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "from the library");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(OnDemandFixture::sumOf(2, 0.5, 0.25), 0.75);
}

// A library that does not open, or lacks the function called, ends the program as the loader
// ends one whose library is missing: exit code 127 and a line with the reason.
TEST(OnDemandLibrary, AMissingLibraryOrFunctionEndsTheProgramWithTheReason)
{
    struct Case
    {
        const char* soname;
        const char* names; // the table's last name is the one called
        unsigned index;
        const char* reason;
    };
    const Case cases[] = {
        {"libzelk_no_such_library.so.1", "f\0", 0, "cannot load libzelk_no_such_library.so.1: "},
        {ON_DEMAND_FIXTURE_SONAME, "sumOf\0noSuchFunction\0", 1,
         ON_DEMAND_FIXTURE_SONAME " has no function noSuchFunction"},
    };
    for (const Case& c : cases) {
        void* functions[2] = {};
        void* handle = nullptr;
        EXPECT_EXIT(zelkOnDemandFunction(c.index, c.soname, c.names, functions, &handle), testing::ExitedWithCode(127),
                    c.reason)
            << c.soname;
    }
}
