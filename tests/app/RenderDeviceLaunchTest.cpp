#include "app/HeldLogRescue.h"
#include "app/RenderDeviceLaunch.h"
#include "core/log/Log.h"
#include "rendering/vumo/VumoComponent.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using Zelk::Core::Log::ChannelLogger;
using Zelk::VumoUtils::VumoComponent;
using VornikTest::LoggedMessage;
using VornikTest::LogRecorder;

const ChannelLogger engineLog("Internal");

TEST(RenderDeviceLaunch, aStartThatThrowsLogsWhyAfterItsLinesAndYieldsNoComponent)
{
    auto recorder = QSharedPointer<LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard(recorder);
    Vornik::RenderDeviceLaunch launch([]() -> std::unique_ptr<VumoComponent> {
        engineLog.info("Pipeline and shader cache disabled.");
        throw std::runtime_error("out of device memory");
    });
    EXPECT_EQ(launch.take(), nullptr);
    const QList<LoggedMessage> expected = {
        {Zelk::Core::Log::Info, "Internal", "Pipeline and shader cache disabled."},
        {Zelk::Core::Log::Error, "Vornik", "Render engine start failed: out of device memory"},
    };
    EXPECT_EQ(recorder->messages, expected);
}

// A process that dies while the engine's lines are held writes them out first, whichever
// thread dies and however.
TEST(RenderDeviceLaunchDeathTest, aProcessThatDiesWhileTheEngineStartsWritesItsHeldLinesFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* name;
        std::function<void()> dying;
        bool onTheEngineThread;
        std::function<bool(int)> ending;
    };
    const Case cases[] = {
        {"a driver that faults", [] { std::raise(SIGSEGV); }, true, ::testing::KilledBySignal(SIGSEGV)},
        {"an abort", [] { std::abort(); }, true, ::testing::KilledBySignal(SIGABRT)},
        {"the main thread faulting meanwhile", [] { std::raise(SIGSEGV); }, false, ::testing::KilledBySignal(SIGSEGV)},
        // The test program's own statics may fault once exit() tears them down: the lines are
        // out before that, which is what counts.
        {"exit meanwhile", [] { std::exit(3); }, false, [](int) { return true; }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                // The lines go to standard output; the death test reads standard error.
                ::dup2(STDERR_FILENO, STDOUT_FILENO);
                std::promise<void> logged;
                Vornik::RenderDeviceLaunch launch([&]() -> std::unique_ptr<VumoComponent> {
                    engineLog.info("Pipeline and shader cache disabled.");
                    engineLog.warning("Loading the driver");
                    logged.set_value();
                    if (c.onTheEngineThread)
                        c.dying();
                    return nullptr;
                });
                logged.get_future().wait();
                if (!c.onTheEngineThread)
                    c.dying();
                launch.take();
            },
            c.ending,
            "\\[INFO\\]\\[Internal\\]Pipeline and shader cache disabled\\.\n\\[WARNING\\]\\[Internal\\]Loading the driver\n")
            << c.name;
    }
}

// A rescue made while another lives leaves the signals to the first: the process still dies of
// its signal, with the first one's lines.
TEST(RenderDeviceLaunchDeathTest, aSecondRescueLeavesTheFirstInCharge)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            Zelk::Core::Log::HeldLog first;
            std::thread([&] {
                const Zelk::Core::Log::HeldLog::Scope held(first);
                engineLog.info("held by the first");
            }).join();
            const Vornik::HeldLogRescue rescue(first);
            const Zelk::Core::Log::HeldLog second;
            const Vornik::HeldLogRescue nested(second);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "\\[INFO\\]\\[Internal\\]held by the first\n");
}

} // namespace
