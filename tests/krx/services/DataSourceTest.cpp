#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/krx/KrxModules.h"

namespace {

namespace fs = std::filesystem;

class KrxDataSources : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxRequest(manager, "IKRXDataSource", sizeof(IKRXDataSource), &sources);
        logger->addSink(&sink.sink);
    }
    void TearDown() override
    {
        logger->removeSink(&sink.sink);
        KrxServicesTest::TearDown();
    }
    static std::string bytesOf(KRXDataSource* source)
    {
        void* self = source->reference.owner;
        return std::string(static_cast<const char*>(source->getData(self)), source->getSize(self));
    }
    IKRXDataSource* sources = nullptr;
    KrxRecordingSink sink;
};

// An allocator that counts its releases, to see who frees what.
struct KrxCountingAllocator {
    static void* allocate(void*, uint64_t size, uint32_t) { return std::malloc(size ? size : 1); }
    static void* reallocate(void*, void* p, uint64_t, uint64_t n) { return std::realloc(p, n); }
    static void release(void* self, void* p)
    {
        ++static_cast<KrxCountingAllocator*>(self)->releases;
        std::free(p);
    }
    int releases = 0;
    KRXAllocator table{allocate, reallocate, release, this};
};

TEST_F(KrxDataSources, OwnershipDecidesWhoFreesTheBytes)
{
    char borrowed[] = "borrowed bytes";
    KrxCountingAllocator counting;
    struct Case {
        uint32_t ownership;
        uint64_t size;
        std::string bytes;
        int releases; // by the counting allocator when the source goes
    };
    for (const Case& c : {Case{KRX_DATA_COPY, 8, "borrowed", 1}, Case{KRX_DATA_BORROWED, 14, "borrowed bytes", 0},
                          Case{KRX_DATA_ADOPTED, 3, "abc", 1}, Case{7, 0, "", 0}}) {
        SCOPED_TRACE(c.ownership);
        counting.releases = 0;
        void* data = borrowed;
        if (c.ownership == KRX_DATA_ADOPTED) {
            data = KrxCountingAllocator::allocate(nullptr, 3, 16);
            std::memcpy(data, "abc", 3);
        }
        KRXDataSource* source = sources->createFromMemory(c.size, data, c.ownership, &counting.table);
        EXPECT_EQ(bytesOf(source), c.bytes);
        if (c.ownership == KRX_DATA_COPY) {
            EXPECT_NE(source->getData(source), borrowed);
        }
        if (c.ownership == 7) {
            EXPECT_EQ(source->getData(source), nullptr);
        }
        krxDropReference(&source->reference);
        EXPECT_EQ(counting.releases, c.releases);
    }
    EXPECT_STREQ(borrowed, "borrowed bytes");
}

TEST_F(KrxDataSources, ViewsKeepTheirParentsAlive)
{
    KrxCountingAllocator counting;
    void* bytes = KrxCountingAllocator::allocate(nullptr, 10, 16);
    std::memcpy(bytes, "0123456789", 10);
    KRXDataSource* root = sources->createFromMemory(10, bytes, KRX_DATA_ADOPTED, &counting.table);
    KRXDataSource* middle = sources->createView(root, 2, 100); // ends at the parent's end
    EXPECT_EQ(bytesOf(middle), "23456789");
    KRXDataSource* leaf = sources->createView(middle, 3, 2);
    EXPECT_EQ(bytesOf(leaf), "56");
    KRXDataSource* beyond = sources->createView(leaf, 5, 1);
    EXPECT_EQ(bytesOf(beyond), ""); // past the end: empty, at the end

    krxDropReference(&root->reference);
    krxDropReference(&middle->reference);
    EXPECT_EQ(counting.releases, 0);
    EXPECT_EQ(bytesOf(leaf), "56");
    EXPECT_EQ(leaf->reference.referenceCount, 2); // held by `beyond` too
    krxDropReference(&leaf->reference);
    krxDropReference(&beyond->reference);
    EXPECT_EQ(counting.releases, 1);
}

TEST_F(KrxDataSources, ReleasingTheLastViewReleasesTheChain)
{
    KrxCountingAllocator counting;
    void* bytes = KrxCountingAllocator::allocate(nullptr, 4, 16);
    std::memset(bytes, 0, 4);
    KRXDataSource* root = sources->createFromMemory(4, bytes, KRX_DATA_ADOPTED, &counting.table);
    KRXDataSource* middle = sources->createView(root, 1, 2);
    KRXDataSource* leaf = sources->createView(middle, 0, 1);
    krxDropReference(&middle->reference);
    krxDropReference(&root->reference);
    EXPECT_EQ(counting.releases, 0);
    krxDropReference(&leaf->reference);
    EXPECT_EQ(counting.releases, 1);

    // destroy releases at once, whatever the count; a copy holds no reference to its source.
    KRXDataSource* source = sources->createFromMemory(3, "xyz", KRX_DATA_BORROWED, nullptr);
    KRXDataSource* copy = sources->createCopy(source);
    ++source->reference.referenceCount;
    source->destroy(source);
    EXPECT_EQ(bytesOf(copy), "xyz");
    copy->destroy(copy);
}

TEST_F(KrxDataSources, FilesInAndOut)
{
    char pattern[] = "/tmp/krx_ds_XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    std::ofstream(folder / "empty").close();
    std::ofstream(folder / "in.bin", std::ios::binary) << std::string("a\0b", 3);

    KRXDataSource* empty = sources->createFromFile((folder / "empty").c_str());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getSize(empty), 0u);
    krxDropReference(&empty->reference);
    EXPECT_EQ(sources->createFromFile((folder / "missing").c_str()), nullptr);
    EXPECT_EQ(sources->createFromFile(folder.c_str()), nullptr); // a directory has no bytes

    KRXDataSource* in = sources->createFromFile((folder / "in.bin").c_str());
    EXPECT_EQ(bytesOf(in), std::string("a\0b", 3));
    EXPECT_EQ(sources->writeToFile(in, (folder / "out.bin").c_str()), 0);
    std::ifstream out(folder / "out.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), std::string("a\0b", 3));
    EXPECT_TRUE(sink.messages.empty());

    const std::string unwritable = (folder / "no" / "dir.bin").string();
    EXPECT_EQ(sources->writeToFile(in, unwritable.c_str()), -3);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].category, "DataSource");
    EXPECT_EQ(sink.messages[0].text, "Error opening " + unwritable);
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(sources->writeToFile(in, "/dev/full"), -3); // a full device is no success
    }
    krxDropReference(&in->reference);
    fs::remove_all(folder);
}

} // namespace
