#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/krx/KrxModules.h"

namespace {

TEST_F(KrxServicesTest, HasherIsXxh3WithSeedZero)
{
    IKRXHasher* hasher = nullptr;
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
    EXPECT_EQ(hasher->hashString64(""), 0x2d06800538d394c2ull);
    EXPECT_EQ(hasher->hash64("", 0), 0x2d06800538d394c2ull);
    EXPECT_EQ(hasher->hashString64(nullptr), 0u);
    const KRXHash128 none = hasher->hashString128(nullptr);
    EXPECT_EQ(none.low | none.high, 0u);
    for (const char* text : {"a", "IKRXRenderer", "a somewhat longer name of more than sixteen bytes"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(hasher->hashString64(text), hasher->hash64(text, std::strlen(text)));
        const KRXHash128 s = hasher->hashString128(text), b = hasher->hash128(text, std::strlen(text));
        EXPECT_EQ(s.low, b.low);
        EXPECT_EQ(s.high, b.high);
        EXPECT_NE(s.low, s.high);
    }
}

TEST_F(KrxServicesTest, SpinLockExcludesOtherThreadUntilUnlock)
{
    IKRXSpinLock* spin = nullptr;
    krxRequest(manager, "IKRXSpinLock", sizeof(IKRXSpinLock), &spin);
    int32_t word = 12345;
    spin->init(&word);
    EXPECT_EQ(word, 0);
    spin->lock(&word); // returns at once on a free word
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        spin->lock(&word);
        acquired = true;
        spin->unlock(&word);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired);
    spin->unlock(&word);
    other.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(word, 0);
}

TEST_F(KrxServicesTest, VersionDependsOnlyOnNullArgument)
{
    IKRXVersion* version = nullptr;
    krxRequest(manager, "IKRXVersion", sizeof(IKRXVersion), &version);
    EXPECT_EQ(version->getVersion(nullptr), 0x600000000001ull);
    EXPECT_EQ(version->getVersion(&version), 0u);
}

TEST_F(KrxServicesTest, ModulesWithdrawWhatTheyRegistered)
{
    for (const char* name : {"IKRXCommandLineParser", "IKRXEncodeBinaryToString", "IKRXHasher", "IKRXMemory",
                             "IKRXSpinLock", "IKRXVersion", "IKRXParallel", "IKRXFileSystemUtils",
                             "IKRXThreadUtils", "IKRXLogger", "IKRXDataSource"})
        EXPECT_NE(manager->hasInterface(name), 0) << name;
    TearDown();
    for (const char* name : {"IKRXCommandLineParser", "IKRXHasher", "IKRXMemory", "IKRXLogger",
                             "IKRXThreadUtils", "IKRXDataSource"})
        EXPECT_EQ(manager->hasInterface(name), 0) << name;
    SetUp();
}

TEST_F(KrxServicesTest, LoggerSinks)
{
    KrxRecordingSink a, b, c;
    logger->log(KRX_LOG_INFO, "Test", "nobody listens %d", 1); // formats and drops
    logger->addSink(&a.sink);
    logger->addSink(&a.sink); // not twice
    logger->addSink(nullptr);
    logger->log(KRX_LOG_WARNING, "ShaderCache", "Shader cache at %s is outdated", "/tmp/x.cache");
    ASSERT_EQ(a.messages.size(), 1u);
    EXPECT_EQ(a.messages[0].level, 2u);
    EXPECT_EQ(a.messages[0].category, "ShaderCache");
    EXPECT_EQ(a.messages[0].text, "Shader cache at /tmp/x.cache is outdated"); // no prefix

    // Of A, B and C, removing A moves C into its place: C now runs before B.
    logger->addSink(&b.sink);
    logger->addSink(&c.sink);
    logger->removeSink(&a.sink);
    std::vector<const KrxRecordingSink*> order;
    for (KrxRecordingSink* sink : {&b, &c})
        sink->order = &order;
    logger->log(KRX_LOG_INFO, "Renderer", "ordered");
    EXPECT_EQ(order, (std::vector<const KrxRecordingSink*>{&c, &b}));
    EXPECT_EQ(a.messages.size(), 1u);
    logger->removeSink(&c.sink);
    b.messages.clear();

    const std::string big(10000, 'q');
    logger->addSink(&b.sink);
    logger->log(KRX_LOG_ERROR, "Renderer", "%s", big.c_str());
    logger->log(KRX_LOG_ERROR, "Renderer", "short");
    ASSERT_EQ(b.messages.size(), 2u);
    EXPECT_EQ(b.messages[0].text, big); // whole
    EXPECT_EQ(b.messages[1].text, "short");
    logger->removeSink(&b.sink);
}

TEST_F(KrxServicesTest, ParallelForRunsInOrderOnTheCaller)
{
    IKRXParallel* parallel = nullptr;
    krxRequest(manager, "IKRXParallel", sizeof(IKRXParallel), &parallel);
    struct Seen {
        std::vector<uint64_t> indices;
        std::thread::id thread;
        bool sameThread = true;
    } seen{{}, std::this_thread::get_id()};
    KRXParallelJob job{3, 1, &seen, [](void* s, uint64_t index) {
                           auto* self = static_cast<Seen*>(s);
                           self->indices.push_back(index);
                           self->sameThread = self->sameThread && std::this_thread::get_id() == self->thread;
                       }};
    parallel->parallelFor(&job);
    EXPECT_EQ(seen.indices, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_TRUE(seen.sameThread);
    job.count = 0;
    parallel->parallelFor(&job);
    EXPECT_EQ(seen.indices.size(), 3u);
}

} // namespace
