/*
 * Checks that an EngineComponent runs posted functions on its render thread with one engine
 * context, made on first use and released at the end. Most tests bind a back end that records
 * calls, post functions, process Qt events until the future is ready and then read the record. The
 * back end has to be bound before the component is made and stay bound until it is destroyed, as
 * teardown still calls it. Where a hang is possible, a watchdog aborts the process.
 */
#include "tests/rendering/ZeroResult.h"
#include "rendering/EngineComponent.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "tests/rendering/EngineFiles.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Dyx::DataRendering::EngineComponent;
using Dyx::DataRendering::EngineContext;

namespace {

// A back end that records every call; contexts are counted, not made.
class RecordingBackEnd : public Dyx::Engine::DynLoad::BackEndBase
{
public:
    // Kept outside the back end, so it can be read whatever happens to that object. The calls come
    // in on the render thread while the test reads from its own, hence the mutex.
    struct Log
    {
        std::mutex mutex;
        std::vector<std::string> calls;
        std::vector<uint32_t> callbackTypes;
        uint64_t memoryBudget = 0;
        void add(const std::string& call)
        {
            std::lock_guard lock(mutex);
            calls.push_back(call);
        }
    };

    explicit RecordingBackEnd(Log& log)
        : log(log)
    {
    }
    bool isUsable() const override { return true; }

// The recorded calls ignore their arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define RECORDING_OPERATION(result, name, parameters) \
    result name parameters override                   \
    {                                                 \
        log.add(#name);                               \
        return RenderingTest::zero<result>();         \
    }
    // Expands to one override for each entry point in the list. Each logs its own name and returns
    // a zero result, so a new entry point is recorded without a change here.
    QUELM_ENGINE_ENTRY_POINTS(RECORDING_OPERATION)
#undef RECORDING_OPERATION
#pragma GCC diagnostic pop

    Log& log;
};

// Replaces only what making a context needs. These overrides do not log their entry point's name,
// so tests look for "init slot" and for the callback types instead.
class ContextMakingBackEnd final : public RecordingBackEnd
{
public:
    using RecordingBackEnd::RecordingBackEnd;

    QuelmStatus quelmGetCurrentVersionImpl(QuelmVersion_* version, uint32_t) override
    {
        version->engineId = QuelmEngineID_Sse2Cpu;
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmContextInitImpl(QuelmContext_** context, const QuelmDeviceInit_* device, uint32_t, uint32_t) override
    {
        // Tests count contexts by the "init" at the start of this text.
        log.add("init slot " + std::to_string(device->renderSlot));
        *context = reinterpret_cast<QuelmContext_*>(&made);
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmContextSetCallback(QuelmContext_*, uint32_t type, QuelmCallbackFn) override
    {
        std::lock_guard lock(log.mutex);
        log.callbackTypes.push_back(type);
        return QuelmStatus_Ok;
    }

    // Only its address matters: it serves as a context pointer that is not null, and the overrides
    // here never look behind it.
    int made = 0;
};

class EngineComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The binding owns the back end, while the log stays with the fixture.
        ASSERT_TRUE(Dyx::Engine::DynLoad::bindBackEnd(std::make_unique<ContextMakingBackEnd>(log)));
    }
    void TearDown() override { Dyx::Engine::DynLoad::unbindBackEnd(); }

    template <typename T>
    static void waitFor(const zentask::v1::future<T>& result)
    {
        // Processes events in rounds of up to 10 ms instead of blocking, so work delivered to the
        // test's thread can still run.
        while (!result.ready())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    std::vector<std::string> calls()
    {
        // Copies under the lock, as the render thread may still be adding calls.
        std::lock_guard lock(log.mutex);
        return log.calls;
    }

    // The back end holds a reference to it, so it has to live until TearDown() has unbound.
    RecordingBackEnd::Log log;
};

TEST_F(EngineComponentTest, makesTheNamedRenderThreadWithoutAnEngineContext)
{
    EngineComponent component(nullptr);
    ASSERT_NE(component.thread(), nullptr);
    EXPECT_TRUE(component.thread()->isRunning());
    EXPECT_EQ(component.thread()->objectName(), QStringLiteral("Quelm Render Thread"));
    EXPECT_EQ(component.thread()->stackSize(), 16u * 1024 * 1024);
    EXPECT_EQ(component.thread()->parent(), &component);
    // Making the component starts the thread only; the first posted function is what brings an
    // engine context.
    EXPECT_TRUE(calls().empty());
}

TEST_F(EngineComponentTest, postedFunctionsShareOneContextOnTheRenderThreadInOrder)
{
    EngineComponent component(nullptr);
    // 0x80000000 is one more than a signed 32-bit number can hold, so it comes back intact as the
    // memory budget only if it is treated as unsigned on the way.
    component.setHardResourcesField(0x80000000u);
    std::vector<QuelmContext_*> contexts;
    std::vector<bool> onRenderThread;
    uint64_t budget = 0;
    // The captured variables need no lock: the functions run one after another on the render
    // thread, and the test reads only after the last future is ready.
    auto first = component.runWithEngineContext([&](EngineContext& context) {
        contexts.push_back(context.context());
        onRenderThread.push_back(QThread::currentThread() == component.thread());
        budget = context.hardResources()->memoryBudget;
        return 1;
    });
    // The exception has to end up in this function's own future, and the function queued after it
    // must still run.
    auto failing = component.runWithEngineContext([](EngineContext&) -> int { throw std::runtime_error("render"); });
    auto second = component.runWithEngineContext([&](EngineContext& context) {
        contexts.push_back(context.context());
        onRenderThread.push_back(QThread::currentThread() == component.thread());
        return 2;
    });
    // Functions run in the order of posting, so waiting for the last one covers those before it.
    waitFor(second);
    EXPECT_EQ(*first.try_get(), 1);
    EXPECT_THROW(failing.try_get(), std::runtime_error);
    EXPECT_EQ(*second.try_get(), 2);
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_NE(contexts[0], nullptr);
    EXPECT_EQ(contexts[0], contexts[1]);
    EXPECT_EQ(onRenderThread, (std::vector<bool>{true, true}));
    EXPECT_EQ(budget, 0x80000000u);
    // The order of registration is compared as well, so moving one callback fails this just like
    // leaving one out.
    EXPECT_EQ(log.callbackTypes, (std::vector<uint32_t>{5, 6, 3, 13, 2, 9, 10, 11}));
    // No render device: no renderer slot.
    EXPECT_EQ(calls().at(0), "init slot 4294967295");
}

TEST_F(EngineComponentTest, releaseRestoresThenReleasesAndALaterPostMakesANewContext)
{
    EngineComponent component(nullptr);
    // Without a context the future must still become ready, and the engine must not be called.
    waitFor(component.releaseEngineContextAsync());
    EXPECT_TRUE(calls().empty());

    waitFor(component.runWithEngineContext([](EngineContext&) {}));
    waitFor(component.releaseEngineContextAsync());
    const auto recorded = calls();
    ASSERT_GE(recorded.size(), 2u);
    // Only the last two calls are fixed, because setup and the posted function may record others
    // before them.
    std::vector<std::string> tail(recorded.end() - 2, recorded.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"quelmContextRestoreStates", "quelmContextRelease"}));

    waitFor(component.runWithEngineContext([](EngineContext&) {}));
    const auto all = calls();
    // rfind() with position 0 tests the start of the text. One context was made before the release
    // and one after it, hence 2.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.rfind("init", 0) == 0; }), 2);
}

// Start-up and teardown must never hang: a watchdog ends the test program instead.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread([this, limit] {
            std::unique_lock lock(mutex);
            // The predicate makes an early notification and a spurious wakeup harmless; false
            // means that the time ran out with done still unset. A hung thread cannot be unwound,
            // so the process is aborted.
            if (!condition.wait_for(lock, limit, [this] { return done; })) {
                std::cerr << "engine component teardown hung" << std::endl;
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            // Setting done under the lock keeps the notification from falling between the thread's
            // check and its sleep, which would delay the join until the limit. The lock is gone
            // before join(), since the thread needs it to wake.
            std::lock_guard lock(mutex);
            done = true;
        }
        condition.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    // Has to stay the last member: it starts in the constructor's initializer and uses the others
    // at once, so they must be constructed before it.
    std::thread thread;
};

TEST_F(EngineComponentTest, teardownDrainsQueuedFunctionsAndReleasesTheContextLast)
{
    // Made before the component and so destroyed after it, which puts the component's destructor
    // under the time limit.
    Watchdog watchdog(std::chrono::seconds(60));
    std::atomic<int> ran{0};
    // Dropping a future cancels its work: the test keeps them.
    std::vector<zentask::v1::future<void>> results;
    {
        EngineComponent component(nullptr);
        for (int i = 0; i < 5; ++i)
            results.push_back(component.runWithEngineContext([&](EngineContext&) {
                // Slows each function down, so that some are still queued when the component goes
                // out of scope. Nothing waits for them: the destructor has to run all five.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++ran;
            }));
    }
    EXPECT_EQ(ran, 5);
    const auto recorded = calls();
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back(), "quelmContextRelease");
}

TEST_F(EngineComponentTest, aComponentOnAForeignThreadLeavesThatThreadRunning)
{
    QThread thread;
    thread.start();
    {
        EngineComponent component(nullptr, &thread);
        waitFor(component.runWithEngineContext([&](EngineContext&) { return QThread::currentThread() == &thread; }));
    }
    // The component did not start this thread and must not stop it. The test has to quit and wait
    // itself, since a QThread must not be destroyed while it runs.
    EXPECT_TRUE(thread.isRunning());
    thread.quit();
    thread.wait();
}

// Stands outside the fixture, so it binds the engine from its file and unbinds it by itself.
TEST(EngineComponentWithCpuEngine, startsAndStopsWithTheRealBackEnd)
{
    ASSERT_TRUE(Dyx::Engine::DynLoad::bindBackEnd(RenderingTest::cpuEnginePath()));
    Watchdog watchdog(std::chrono::seconds(60));
    {
        EngineComponent component(nullptr);
        auto result = component.runWithEngineContext([](EngineContext& context) {
            return context.context() != nullptr && Dyx::Engine::getCurrentEngineId() == QuelmEngineID_Sse2Cpu;
        });
        while (!result.ready())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(*result.try_get());
    }
    // Comes after the component's scope, because its teardown releases the context through the
    // bound library.
    Dyx::Engine::DynLoad::unbindBackEnd();
}

} // namespace
