/*
 * Tests the layered resource table through its interface: handles made of an index and a
 * generation, data blocks per layer, validity queries, walks, stepwise growth, leak reports and
 * the return of memory at unload. The fixture starts the backtrace service, attaches a recording
 * sink and loads the table, which starts empty on each load. The exact handle values expected here
 * rest on that, so an extra allocation early in a test shifts the numbers after it. Some tests
 * unload and reload the module themselves and must leave it loaded for the fixture's teardown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "krx/services/Backtrace.h"
#include "krx/resources/LayeredResourceTable.h"
#include "krx/StaticModules.h"

namespace {

class KrxLayeredTableTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        // The backtrace module is put in the list before the base SetUp runs, and at the front, so
        // that it precedes the modules already listed.
        entries.insert(entries.begin(), krxBacktraceModuleEntry);
        KrxServicesTest::SetUp();
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PostLoad"); // the backtrace service starts
        logger->addSink(&sink.sink);
        load();
    }
    void TearDown() override
    {
        // The table is unloaded first, while the sink and the backtrace service are both still
        // there; the service is stopped only after that.
        krxLayeredResourceTableModuleEntry(manager, 1);
        logger->removeSink(&sink.sink);
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        KrxServicesTest::TearDown();
    }
    // Kept apart from SetUp because tests reload the module. The interface is requested again each
    // time, since a pointer from before an unload must not be used.
    void load()
    {
        krxLayeredResourceTableModuleEntry(manager, 0);
        krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &table);
    }
    // Filters by category as well as level, so lines from other modules do not disturb exact
    // comparisons. Messages keep the order in which they were logged.
    std::vector<std::string> texts(uint32_t level) const
    {
        std::vector<std::string> found;
        for (const auto& message : sink.messages) {
            if (message.level == level && message.category == "IKRXLayeredResourceTable")
                found.push_back(message.text);
        }
        return found;
    }

    IKRXLayeredResourceTable* table = nullptr;
    KrxRecordingSink sink;
};

TEST_F(KrxLayeredTableTest, HandlesCarryIndexAndGeneration)
{
    const uint32_t first = table->allocateHandle(KRX_LAYERED_BUFFER, 0);
    EXPECT_EQ(first, 1u);
    table->releaseHandle(first);
    const uint32_t again = table->allocateHandle(KRX_LAYERED_TEXTURE, 0);
    // The low 24 bits are the entry index and the top byte its generation. Releasing entry 1
    // raised its generation to 1, so the reused entry gives 1 << 24 | 1. The type is not part of
    // the handle, which is why a buffer's entry can return as a texture.
    EXPECT_EQ(again, 0x01000001u);

    // Releasing a stale handle, or an index that was never handed out, changes nothing: the
    // free list stays intact, so the next two handles are distinct and fresh.
    table->releaseHandle(first);
    // Index 5 has not been handed out yet, while the stale handle above names entry 1, now live
    // under generation 1. Had either gone onto the free list, the next allocations would not
    // answer 2 and 3.
    table->releaseHandle(5);
    table->releaseHandle(0);
    const uint32_t a = table->allocateHandle(KRX_LAYERED_BUFFER, 0);
    const uint32_t b = table->allocateHandle(KRX_LAYERED_BUFFER, 0);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 3u);
    // A mask of 0 is also the answer for an invalid handle. The check for no error line is what
    // proves that this handle is still valid and merely has no layers.
    EXPECT_EQ(table->getLayerMask(again, KRX_LAYERED_TEXTURE), 0u);
    EXPECT_TRUE(texts(KRX_LOG_ERROR).empty());
}

TEST_F(KrxLayeredTableTest, LayersGetZeroedDataInSixteenByteUnits)
{
    // Each pair is a type and its byte count. 20 bytes round up to two units of 16, so layer 2
    // gives a buffer 32 bytes. Layer 5 is registered with the first pair alone.
    const KRXLayerParam params[] = {{KRX_LAYERED_BUFFER, 20}, {KRX_LAYERED_TEXTURE, 0}, {300, 64}};
    table->registerLayer(2, 3, params);
    table->registerLayer(5, 1, params);

    // Layer 6 is not registered: its bit is dropped from the wanted mask.
    const uint32_t buffer = table->allocateHandle(KRX_LAYERED_BUFFER, 1u << 2 | 1u << 5 | 1u << 6);
    EXPECT_EQ(table->getLayerMask(buffer, KRX_LAYERED_BUFFER), 1u << 2 | 1u << 5);
    auto* data = static_cast<unsigned char*>(table->getLayerData(buffer, KRX_LAYERED_BUFFER, 2));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 32), std::string(32, '\0')); // two units
    data[31] = 7; // the allocation holds 32 bytes (AddressSanitizer would object otherwise)

    struct Case {
        uint32_t handle;
        uint32_t type;
        uint32_t layer;
        bool valid;
        bool hasData;
    };
    // Valid but without data: null from getLayerData therefore does not by itself mean that the
    // handle is bad, and callers who need to know must ask isHandleValid.
    const uint32_t texture = table->allocateHandle(KRX_LAYERED_TEXTURE, 1u << 2);
    const Case cases[] = {
        {buffer, KRX_LAYERED_BUFFER, 2, true, true},
        {buffer, KRX_LAYERED_BUFFER, 5, true, true},
        {buffer, KRX_LAYERED_BUFFER, 6, false, false},  // layer not in the mask
        {buffer, KRX_LAYERED_TEXTURE, 2, false, false}, // wrong type
        {buffer, KRX_LAYERED_BUFFER, 9, false, false},  // no such layer
        {texture, KRX_LAYERED_TEXTURE, 2, true, false}, // layer holds no bytes for textures
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.handle) + " type " + std::to_string(c.type) + " layer " +
                     std::to_string(c.layer));
        EXPECT_EQ(table->isHandleValid(c.handle, c.type, c.layer), c.valid);
        EXPECT_EQ(table->getLayerData(c.handle, c.type, c.layer) != nullptr, c.hasData);
    }

    // Unregistering keeps the data of existing handles; new handles get no bit for the layer.
    table->unregisterLayer(5);
    EXPECT_NE(table->getLayerData(buffer, KRX_LAYERED_BUFFER, 5), nullptr);
    const uint32_t later = table->allocateHandle(KRX_LAYERED_BUFFER, 1u << 5);
    EXPECT_EQ(table->getLayerMask(later, KRX_LAYERED_BUFFER), 0u);
}

TEST_F(KrxLayeredTableTest, InvalidHandlesAnswerNeutralValues)
{
    const uint32_t texture = table->allocateHandle(KRX_LAYERED_TEXTURE, 0);
    EXPECT_EQ(table->getLayerMask(texture, KRX_LAYERED_BUFFER), 0u);
    EXPECT_EQ(texts(KRX_LOG_ERROR), std::vector<std::string>{"Invalid handle"});
    // The greatest 64-bit value stands for no time. It is given for a wrong type as well as for an
    // index that was not handed out.
    EXPECT_EQ(table->getLastAccessTime(texture, KRX_LAYERED_BUFFER), ~0ull);
    EXPECT_EQ(table->getLastAccessTime(0x7FFFFFu, KRX_LAYERED_TEXTURE), ~0ull);
    const uint64_t allocated = table->getLastAccessTime(texture, KRX_LAYERED_TEXTURE);
    EXPECT_NE(allocated, ~0ull);
    table->getLayerData(texture, KRX_LAYERED_TEXTURE, 0); // a lookup renews the time
    // Greater or equal, because the clock need not have advanced between two calls so close
    // together.
    EXPECT_GE(table->getLastAccessTime(texture, KRX_LAYERED_TEXTURE), allocated);
    // The one live handle is not at layer 0, yet the answer is 1, as it is in the tracking test
    // where one handle does match. The result is therefore not a number of leaks.
    EXPECT_EQ(table->reportUnreleased(0), 1); // nothing registered at layer 0
}

TEST_F(KrxLayeredTableTest, WalksVisitHandlesOfOneTypeAndLayer)
{
    const KRXLayerParam params[] = {{KRX_LAYERED_SAMPLER, 16}};
    table->registerLayer(1, 1, params);
    // The second argument is a mask, so 2 means layer 1, the layer registered above.
    const uint32_t a = table->allocateHandle(KRX_LAYERED_SAMPLER, 2);
    table->allocateHandle(KRX_LAYERED_SAMPLER, 0); // no layer
    table->allocateHandle(KRX_LAYERED_BUFFER, 2);  // another type
    const uint32_t b = table->allocateHandle(KRX_LAYERED_SAMPLER, 2);
    const uint32_t gone = table->allocateHandle(KRX_LAYERED_SAMPLER, 2);
    table->releaseHandle(gone);

    struct Seen {
        std::vector<uint32_t> handles;
        std::vector<void*> data;
    } seen;
    // The callback is a plain function pointer, so results travel through the context argument.
    // Handles come in ascending index order, here entries 1 and 4.
    table->forEachHandle(KRX_LAYERED_SAMPLER, 1,
                         [](uint32_t handle, void* data, void* context) {
                             static_cast<Seen*>(context)->handles.push_back(handle);
                             static_cast<Seen*>(context)->data.push_back(data);
                         },
                         &seen);
    EXPECT_EQ(seen.handles, (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(seen.data, (std::vector<void*>{table->getLayerData(a, KRX_LAYERED_SAMPLER, 1),
                                             table->getLayerData(b, KRX_LAYERED_SAMPLER, 1)}));
    std::vector<void*> visited;
    table->forEachLayerData(KRX_LAYERED_SAMPLER, 1,
                            [](void* data, void* user) { static_cast<std::vector<void*>*>(user)->push_back(data); },
                            &visited);
    EXPECT_EQ(visited, seen.data);
}

TEST_F(KrxLayeredTableTest, CommitsEntriesInSteps)
{
    EXPECT_EQ(Zelk::KRX::layeredResourceEntryCount(), 8192u);
    uint32_t last = 0;
    // Indices 1 to 8191 fill the first step of 8192 entries exactly, as entry 0 takes up one. The
    // next handle is 8192, the first index beyond it, and brings the count to 16384.
    for (uint32_t i = 0; i < 8191; ++i) // entry 0 is never used
        last = table->allocateHandle(KRX_LAYERED_BUFFER, 0);
    EXPECT_EQ(last, 8191u);
    EXPECT_EQ(Zelk::KRX::layeredResourceEntryCount(), 8192u);
    EXPECT_EQ(table->allocateHandle(KRX_LAYERED_BUFFER, 0), 8192u);
    EXPECT_EQ(Zelk::KRX::layeredResourceEntryCount(), 16384u);
}

TEST_F(KrxLayeredTableTest, ReportsUnreleasedResourcesWithTheirCallStackWhenTracking)
{
    const KRXLayerParam params[] = {{KRX_LAYERED_BUFFER, 16}};
    struct Case {
        bool tracking;
        size_t lines; // report line, then the call stack when tracking
    };
    for (const Case c : {Case{false, 1}, Case{true, 3}}) {
        SCOPED_TRACE(c.tracking ? "tracking" : "not tracking");
        // Reloading restarts the numbering, so the leaked buffer is handle 1 in both passes.
        krxLayeredResourceTableModuleEntry(manager, 1);
        if (c.tracking)
            setenv("KRX_TRACK_RESOURCES", "", 1); // present, even empty, turns tracking on
        load();
        // The variable is needed only while the module loads. Removing it straight away keeps it
        // from switching tracking on in later loads.
        unsetenv("KRX_TRACK_RESOURCES");
        sink.messages.clear();
        table->registerLayer(3, 1, params);
        table->allocateHandle(KRX_LAYERED_BUFFER, 1u << 3);
        const uint32_t released = table->allocateHandle(KRX_LAYERED_BUFFER, 1u << 3);
        // Layer 4 is not registered, so this live texture belongs to no layer and must not show up
        // in the report for layer 3. The released buffer must not either.
        const uint32_t elsewhere = table->allocateHandle(KRX_LAYERED_TEXTURE, 1u << 4);
        table->releaseHandle(released);
        EXPECT_NE(elsewhere, 0u);

        EXPECT_EQ(table->reportUnreleased(3), 1);
        const auto lines = texts(KRX_LOG_WARNING);
        // The depth of the call stack varies, so only a minimum is demanded. The assertion also
        // stops the test before lines that do not exist are read.
        ASSERT_GE(lines.size(), c.lines);
        EXPECT_EQ(lines[0], "Unreleased resource KRXLayeredResourceType_Buffer (handle 1)");
        if (c.tracking) {
            EXPECT_EQ(lines[1], "Allocation backtrace:");
            // A search from position 0 that may match only there, in other words a test that the
            // line starts with a tab.
            EXPECT_EQ(lines[2].rfind("\t", 0), 0u) << lines[2];
            bool namesThisTest = false;
            for (const std::string& line : lines)
                namesThisTest |= line.find("ReportsUnreleasedResources") != std::string::npos;
            EXPECT_TRUE(namesThisTest);
        } else {
            EXPECT_EQ(lines.size(), 1u);
        }
    }
}

// A heap in front of the memory module's that keeps the blocks it handed out.
struct KrxCountingHeap {
    // The wrapper's user data is the real allocator. Each call is passed on with the real
    // allocator's own user data, not with the wrapper's.
    static const KRXAllocator& real(void* userData) { return *static_cast<const KRXAllocator*>(userData); }
    static void* allocate(void* userData, uint64_t size, uint32_t alignment)
    {
        void* block = real(userData).allocate(real(userData).userData, size, alignment);
        out.insert(block);
        return block;
    }
    static void* reallocate(void* userData, void* block, uint64_t oldSize, uint64_t newSize)
    {
        // The block may move, so its old address is taken out before the call and the address that
        // comes back is entered instead.
        out.erase(block);
        block = real(userData).reallocate(real(userData).userData, block, oldSize, newSize);
        out.insert(block);
        return block;
    }
    static void release(void* userData, void* block)
    {
        out.erase(block);
        real(userData).release(real(userData).userData, block);
    }
    // Static because the allocator's functions are static. It is not cleared between tests, so a
    // test using this heap must end with it empty.
    static inline std::set<void*> out;
};

TEST_F(KrxLayeredTableTest, UnloadingGivesBackTheDataOfLiveHandles)
{
    IKRXMemory* memory = nullptr;
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    // Copied by value before the replacement is registered, so the real table can be put back at
    // the end whatever happens to the one behind the pointer.
    const IKRXMemory original = *memory;
    const KRXAllocator counting{KrxCountingHeap::allocate, KrxCountingHeap::reallocate, KrxCountingHeap::release,
                                const_cast<KRXAllocator*>(original.heap)};
    IKRXMemory wrapped = original;
    wrapped.heap = &counting;
    // The layered table is already loaded and is not reloaded here, so the block count below also
    // shows that it allocates through the heap registered now.
    manager->registerInterface("IKRXMemory", sizeof wrapped, &wrapped);

    const KRXLayerParam params[] = {{KRX_LAYERED_BUFFER, 32}};
    table->registerLayer(0, 1, params);
    table->registerLayer(4, 1, params);
    table->allocateHandle(KRX_LAYERED_BUFFER, 1u << 0 | 1u << 4);
    table->releaseHandle(table->allocateHandle(KRX_LAYERED_BUFFER, 1u << 4));
    table->allocateHandle(KRX_LAYERED_BUFFER, 1u << 4);
    table->unregisterLayer(4); // existing handles keep their data
    // One block per handle and layer: two for the first handle, none for the released one and one
    // for the last make 3. Unregistering layer 4 gave nothing back.
    EXPECT_EQ(KrxCountingHeap::out.size(), 3u);

    // Unloading has to come before the original heap is restored, or the releases would bypass the
    // counting heap and the set would not empty.
    krxLayeredResourceTableModuleEntry(manager, 1);
    EXPECT_TRUE(KrxCountingHeap::out.empty());
    manager->registerInterface("IKRXMemory", sizeof original, &original);
    load(); // for the fixture's unload
}

} // namespace
