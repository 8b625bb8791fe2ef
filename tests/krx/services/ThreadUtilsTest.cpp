/*
 * Exercises the thread service against what Linux itself reports: names are read from /proc, stack
 * sizes from the pthread attributes. Most of the cases start a thread from a KRXThreadDesc; a
 * probe structure carries results out of the running thread and tells it when it may end. The
 * fixture also records log messages, so a test can check both that a failure is logged and that
 * other calls stay silent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>

#include "tests/krx/KrxModules.h"
#include "krx/platform/Thread.h"

namespace {

// Reads the kernel's name for a thread of this process. When the task entry no longer exists the
// file cannot be opened and the result stays empty, which krxTaskGone takes as the sign that the
// thread has ended.
std::string krxThreadComm(uint64_t tid)
{
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

TEST(KrxThreadNames, CutAtFifteenBytesOnAUtf8Boundary)
{
    struct Case {
        const char* name;
        const char* cut;
    };
    // Linux keeps 15 bytes of a thread name plus the terminator. Where byte 15 falls inside a
    // UTF-8 sequence the whole sequence is dropped: 14 letters and a two-byte character make 16
    // bytes, so 14 remain.
    const Case cases[] = {
        {"Vumo Render Thread", "Vumo Render Thr"},
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"abcdefghijklmn\xc3\xa9", "abcdefghijklmn"},        // two-byte sequence across the cut
        {"abcdefghijklm\xe2\x82\xac", "abcdefghijklm"},       // three-byte sequence across the cut
        {"abcdefghijkl\xe2\x82\xac" "x", "abcdefghijkl\xe2\x82\xac"}, // ends exactly at the cut
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zelk::KRX::Platform::threadNameCut(c.name), c.cut) << c.name;
}

// The kernel wakes the joiner slightly before it removes the thread's task entry.
bool krxTaskGone(uint64_t tid)
{
    // Polls up to 2000 times with a pause of at least 1 ms, so a task that stays makes this fail
    // after about two seconds instead of hanging.
    for (int i = 0; i < 2000; ++i) {
        if (krxThreadComm(tid).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Shared between a test and its thread. The plain fields are written by the thread alone and may
// be read once ran is true or the thread has been joined.
struct KrxThreadProbe {
    std::atomic<bool> release{false};
    std::atomic<bool> ran{false};
    std::atomic<uint32_t> id{0};
    size_t stackSize = 0;
    std::string comm;
};

void krxProbeMain(void* raw)
{
    auto* probe = static_cast<KrxThreadProbe*>(raw);
    probe->id = Zelk::KRX::Platform::currentThreadId();
    pthread_attr_t attributes;
    // Asks for the attributes of the running thread, so the size is the one it really got, not the
    // one requested.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &probe->stackSize);
    pthread_attr_destroy(&attributes);
    probe->comm = krxThreadComm(probe->id);
    // Set last: whoever sees it true also sees the stack size and the name written before it.
    probe->ran = true;
    // Keeps the thread alive so that the test can look at its task entry. A test that never sets
    // release would wait in joinThread forever.
    while (!probe->release)
        Zelk::KRX::Platform::yieldThread();
}

class KrxThreadUtils : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxRequest(manager, "IKRXThreadUtils", sizeof(IKRXThreadUtils), &threads);
        logger->addSink(&sink.sink);
    }
    void TearDown() override
    {
        // The sink belongs to this fixture, so it is taken out while the logger is still loaded.
        logger->removeSink(&sink.sink);
        KrxServicesTest::TearDown();
    }
    IKRXThreadUtils* threads = nullptr;
    KrxRecordingSink sink;
};

TEST_F(KrxThreadUtils, NamedThreadLivesUntilJoined)
{
    KrxThreadProbe probe;
    const KRXThreadDesc desc{0, 0, krxProbeMain, &probe, 0, "Vumo Render Thread"};
    KRXThread* thread = nullptr;
    ASSERT_EQ(threads->createThread(&desc, &thread), 0);
    ASSERT_NE(thread, nullptr);
    EXPECT_STREQ(thread->name, "Vumo Render Thread"); // the record keeps the full name
    // Named before creation returns, whether or not the thread has been scheduled yet.
    EXPECT_EQ(krxThreadComm(threads->getThreadId(thread)), "Vumo Render Thr");
    while (!probe.ran)
        threads->yieldThread();
    EXPECT_EQ(threads->getThreadId(thread), probe.id.load());
    EXPECT_NE(probe.id.load(), threads->getCurrentThreadId());
    EXPECT_EQ(probe.comm, "Vumo Render Thr");
    EXPECT_EQ(krxThreadComm(probe.id), "Vumo Render Thr");
    probe.release = true;
    EXPECT_EQ(threads->joinThread(thread), 0);
    // The id comes from the probe, which outlives the join.
    EXPECT_TRUE(krxTaskGone(probe.id)); // gone after the join
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(KrxThreadUtils, StackSizesAndUnnamedThreads)
{
    size_t defaultStack = 0;
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_getstacksize(&attributes, &defaultStack);
        pthread_attr_destroy(&attributes);
    }
    struct Case {
        uint32_t stackSize;
        size_t expected;
    };
    for (const Case c : {Case{0, defaultStack}, Case{1u << 20, 1u << 20}}) {
        KrxThreadProbe probe;
        // Set before the start, so the probe ends at once and the join does not wait.
        probe.release = true;
        const KRXThreadDesc desc{0, 0, krxProbeMain, &probe, c.stackSize, nullptr};
        KRXThread* thread = nullptr;
        ASSERT_EQ(threads->createThread(&desc, &thread), 0);
        ASSERT_EQ(threads->joinThread(thread), 0);
        EXPECT_EQ(probe.stackSize, c.expected) << c.stackSize;
        // On Linux a new thread starts with the name of the thread that created it, here that of
        // the test program. rfind with position 0 tests for a prefix only.
        EXPECT_EQ(probe.comm.rfind("krx_tests", 0), 0u) << probe.comm; // unnamed: inherits
    }
    // A null function: the thread only names itself and ends.
    const KRXThreadDesc empty{0, 0, nullptr, nullptr, 0, "empty"};
    KRXThread* thread = nullptr;
    ASSERT_EQ(threads->createThread(&empty, &thread), 0);
    EXPECT_EQ(threads->joinThread(thread), 0);
}

TEST_F(KrxThreadUtils, DetachedThreadFreesItself)
{
    // Static, so that the lambda can reach it without a capture, as a plain function pointer
    // requires, and so that it outlives the test body.
    static std::atomic<int> done{0};
    done = 0;
    for (int i = 0; i < 8; ++i) {
        const KRXThreadDesc desc{0, KRX_THREAD_DETACHED, [](void*) { ++done; }, nullptr, 0, "detached"};
        // The handle is not used after creation, because a detached thread may already have ended
        // by then.
        KRXThread* thread = nullptr;
        ASSERT_EQ(threads->createThread(&desc, &thread), 0);
    }
    while (done < 8)
        threads->sleepMicroseconds(100);
}

TEST_F(KrxThreadUtils, InvalidArguments)
{
    KRXThread* thread = reinterpret_cast<KRXThread*>(&thread);
    const KRXThreadDesc desc{0, 0, nullptr, nullptr, 0, nullptr};
    EXPECT_EQ(threads->createThread(nullptr, &thread), -3);
    EXPECT_EQ(threads->createThread(&desc, nullptr), -3);
    EXPECT_EQ(threads->joinThread(nullptr), -2);
    // The three refusals above are told by their result alone; only getThreadId with a null handle
    // writes a message.
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(threads->getThreadId(nullptr), 0u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].level, 1u);
    EXPECT_EQ(sink.messages[0].category, "Thread utils");
    EXPECT_EQ(sink.messages[0].text, "Invalid thread handle");
    threads->setCurrentThreadName(nullptr); // does nothing
    EXPECT_EQ(threads->yieldThread(), 1);
    threads->sleepMicroseconds(0);
}

TEST_F(KrxThreadUtils, RefusedStartIsLoggedAndLeavesNothing)
{
    // A stack larger than the address space cannot be created.
    const KRXThreadDesc desc{0, 0, nullptr, nullptr, 0xFFFFFFFFu, "huge"};
    // Starts as a non-null value, so the later check proves that a failed creation writes null to
    // it.
    KRXThread* thread = reinterpret_cast<KRXThread*>(&thread);
    KRX_SKIP_WITH_ADDRESS_SANITIZER();
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    rlimit limit = old;
    // Leaves 1 GiB of address space above what is in use, while the stack asked for is almost 4
    // GiB.
    limit.rlim_cur = krxAddressSpaceInUse() + (1ull << 30);
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        GTEST_SKIP() << "cannot limit the address space";
    const int32_t result = threads->createThread(&desc, &thread);
    // The limit is lifted before any check, since a failing ASSERT leaves the function at once and
    // the low limit would stay for later tests.
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(result, -3);
    EXPECT_EQ(thread, nullptr);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "Failed to create thread");
}

} // namespace
