// The render device helper over scripted back ends and devices: back-end choice by name, adapter
// preference, the renderer's adapter and device visitors, and devices created and destroyed at
// renderer slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/krx/FakeRenderBackend.h"
#include "tests/krx/KrxRenderer.h"
#include "krx/renderer/RenderDeviceHelper.h"

namespace {

// Puts the device helper and three fake back ends on top of a loaded renderer. No back end is
// announced at the start: each test announces the ones it needs, or hands a fake's table straight
// to the helper.
class KrxDeviceHelperTest : public KrxRendererTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, because the request below goes through the manager it
        // provides.
        KrxRendererTest::SetUp();
        krxRequest(manager, "IKRXRenderDeviceHelper", sizeof(IKRXRenderDeviceHelper), &helper);
    }
    void TearDown() override
    {
        // Withdraws whatever a test left announced while the manager is still in use, with the
        // same size and address that announce passed in.
        for (const IKRXRenderBackend* table : listed)
            manager->removeListener("IKRXRenderBackend", sizeof *table, table);
        KrxRendererTest::TearDown();
    }
    // Announces a back end as the Vulkan module does; the helper sees the listener's copy.
    void announce(KrxFakeBackend& backend)
    {
        manager->addListener("IKRXRenderBackend", sizeof backend.table, &backend.table);
        listed.push_back(&backend.table);
    }
    // Text, category and level must all match, so the same words logged elsewhere or as a warning
    // do not count. It searches everything collected so far, hence tests clear the sink before
    // they expect a text a second time.
    bool loggedHelper(const std::string& text) const
    {
        for (const auto& message : sink.messages) {
            if (message.text == text && message.category == "Device helper" && message.level == KRX_LOG_ERROR)
                return true;
        }
        return false;
    }

    IKRXRenderDeviceHelper* helper = nullptr;
    // Points at the tables inside the fakes below. A test that removes its back ends itself must
    // also clear this list, or TearDown removes them again.
    std::vector<const IKRXRenderBackend*> listed;
    KrxFakeBackend vulkan{0, "Vulkan"};
    KrxFakeBackend webGpu{1, "WebGPU"};
    KrxFakeBackend metal{2, "Metal"};
};

// A visitor of the test's own that counts its calls and answers a fixed value.
struct KrxCountingVisitor {
    // Static because the visitor functions are plain function pointers without an object. The
    // count therefore survives from test to test and has to be reset before use.
    static inline int calls = 0;
    static inline const void* lastTarget = nullptr;
    static int32_t visitAdapter(void* userData, const IKRXRenderBackend* backend, uint32_t, uint32_t,
                                const KRXChainEntry*)
    {
        ++calls;
        lastTarget = backend;
        // The answer travels in the pointer value itself: a userData made from 7 comes back as 7,
        // and nothing is ever read through it.
        return int32_t(reinterpret_cast<intptr_t>(userData));
    }
    static int32_t visitDevice(void* userData, KRXDevice* device, uint32_t, const KRXChainEntry*)
    {
        ++calls;
        lastTarget = device;
        return int32_t(reinterpret_cast<intptr_t>(userData));
    }
};

// Turns a null back end into a printable word, so a case table can expect "no back end" in the
// same string column as the names.
std::string krxBackendName(const IKRXRenderBackend* backend)
{
    return backend ? backend->getName() : "(none)";
}

TEST_F(KrxDeviceHelperTest, ModuleRegistersTheHelperAndTheRenderersTwoVisitors)
{
    EXPECT_NE(manager->hasInterface("IKRXRenderDeviceHelper"), 0);
    for (const char* list : {"KRXAdapterVisitor", "KRXDeviceVisitor"}) {
        void* records[4] = {};
        // There is room for four records but exactly one is expected, so a visitor registered
        // twice would fail here.
        ASSERT_EQ(manager->getListeners(list, 4, records), 1u) << list;
        EXPECT_EQ(static_cast<const KRXAdapterVisitor*>(records[0])->userData, nullptr) << list;
    }
    unloadRenderer();
    EXPECT_EQ(manager->hasInterface("IKRXRenderDeviceHelper"), 0);
    // A capacity of 0 with a null array asks just for the number of listeners.
    EXPECT_EQ(manager->getListeners("KRXAdapterVisitor", 0, nullptr), 0u);
    EXPECT_EQ(manager->getListeners("KRXDeviceVisitor", 0, nullptr), 0u);
}

TEST_F(KrxDeviceHelperTest, BackEndIsChosenByItsExactName)
{
    struct Case {
        std::vector<std::string> present; // names of the announced back ends, in order
        uint32_t kind;
        std::string expected;
    };
    // The default kind takes Vulkan when it is present and WebGPU otherwise, but does not fall
    // back to Metal alone. Kind 4 finds nothing even with all three present. In the last row the
    // names differ from "Vulkan" by case, a trailing space and a suffix, and none of them matches.
    const Case cases[] = {
        {{"Vulkan", "WebGPU", "Metal"}, KRX_BACKEND_DEFAULT, "Vulkan"},
        {{"Vulkan", "WebGPU", "Metal"}, KRX_BACKEND_METAL, "Metal"},
        {{"Vulkan", "WebGPU", "Metal"}, KRX_BACKEND_WEBGPU, "WebGPU"},
        {{"Vulkan", "WebGPU", "Metal"}, 4, "(none)"},
        {{"WebGPU"}, KRX_BACKEND_DEFAULT, "WebGPU"},
        {{"WebGPU"}, KRX_BACKEND_VULKAN, "(none)"},
        {{"Metal"}, KRX_BACKEND_DEFAULT, "(none)"},
        {{"vulkan", "Vulkan ", "Vulkan2"}, KRX_BACKEND_VULKAN, "(none)"},
    };
    // The fakes are renamed by position, so the row that holds just "WebGPU" is played by the
    // vulkan object under another name. A row can therefore hold at most three names.
    KrxFakeBackend* fakes[] = {&vulkan, &webGpu, &metal};
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.present.size(); ++i) {
            fakes[i]->name = c.present[i];
            announce(*fakes[i]);
        }
        // Drops the messages of the previous row; otherwise an earlier failure would satisfy the
        // log check of this one.
        sink.messages.clear();
        EXPECT_EQ(krxBackendName(helper->getRenderBackend(c.kind)), c.expected) << c.present[0] << " kind " << c.kind;
        // The error has to appear exactly when no back end is returned, so the rows that succeed
        // also prove that nothing was logged.
        EXPECT_EQ(loggedHelper("No suitable render backend found"), c.expected == "(none)") << "kind " << c.kind;
        // The back ends of this row must go before the next one starts, or they would still be
        // candidates there. Clearing the list afterwards keeps TearDown from removing them a
        // second time.
        for (const IKRXRenderBackend* table : listed)
            manager->removeListener("IKRXRenderBackend", sizeof *table, table);
        listed.clear();
    }
}

TEST_F(KrxDeviceHelperTest, LaterBackEndOfTheSameNameReplacesTheEarlier)
{
    webGpu.name = "Vulkan";
    // Both fakes answer to the same name, so the number of adapters is what tells them apart: 3
    // means the later one was chosen, 1 would mean the earlier.
    vulkan.adapters.resize(1);
    webGpu.adapters.resize(3);
    announce(vulkan);
    announce(webGpu);
    EXPECT_EQ(helper->getAdapterCount(helper->getRenderBackend(KRX_BACKEND_VULKAN)), 3u);
    EXPECT_EQ(helper->getAdapterCount(nullptr), 0u);
}

TEST_F(KrxDeviceHelperTest, AdapterPreferencePicksByTypeOrIndex)
{
    struct Case {
        std::vector<uint32_t> types;
        uint32_t preference;
        uint32_t expected;
        // The default of 99 lies beyond every adapter list in the table, so the bounds check in
        // the loop leaves such rows without a failing query.
        uint32_t failingTypeQuery = 99; // adapter whose type query fails
    };
    const uint32_t I = KRX_ADAPTER_INTEGRATED, D = KRX_ADAPTER_DISCRETE, C = KRX_ADAPTER_CPU, V = KRX_ADAPTER_VIRTUAL;
    // With {I, C, D, D} the default preference acts like the discrete one and takes the first
    // match, index 2. With {I, D, D} and a failing query on adapter 1, the search moves on to 2. A
    // preference that finds no match ends at 0, and so does an empty adapter list, so a result of
    // 0 does not prove that an adapter exists.
    const Case cases[] = {
        {{I}, KRX_PREFER_DISCRETE, 0},
        {{C}, KRX_PREFER_ADAPTER_0 + 5, 0},
        {{I, C, D, D}, KRX_PREFER_DEFAULT, 2},
        {{I, C, D, D}, KRX_PREFER_DISCRETE, 2},
        {{C, I, D, I}, KRX_PREFER_INTEGRATED, 1},
        {{I, V, D, C}, KRX_PREFER_PROCESSOR, 3},
        {{I, C, D, D}, KRX_PREFER_ADAPTER_0 + 3, 3},
        {{I, C, D, D}, KRX_PREFER_ADAPTER_0 + 5, 0}, // not enumerated: the first adapter
        {{I, I, V}, KRX_PREFER_DISCRETE, 0},        // no discrete GPU
        {{I, D, D}, KRX_PREFER_DISCRETE, 2, 1},     // a failed type query skips the adapter
        {{I, D}, 12, 0},
        {{}, KRX_PREFER_DEFAULT, 0},
    };
    for (const Case& c : cases) {
        // Assigning fresh adapters, rather than resizing, also clears the failing query that an
        // earlier row may have set.
        vulkan.adapters.assign(c.types.size(), KrxFakeAdapter{});
        for (size_t i = 0; i < c.types.size(); ++i)
            vulkan.adapters[i].type = c.types[i];
        if (c.failingTypeQuery < c.types.size())
            vulkan.adapters[c.failingTypeQuery].failingKinds = {KRX_ADAPTER_INFO_TYPE};
        EXPECT_EQ(helper->selectAdapter(&vulkan.table, c.preference), c.expected)
            << c.types.size() << " adapters, preference " << c.preference;
    }
    // A missing back end is told apart from an empty one: it gives all bits set, while the empty
    // list above gives 0.
    EXPECT_EQ(helper->selectAdapter(nullptr, KRX_PREFER_DEFAULT), 0xFFFFFFFFu);
}

TEST_F(KrxDeviceHelperTest, AdapterVisitorFillsTheRecordAtItsFixedPlaces)
{
    // Two adapters exist and the second is examined, so a record filled from adapter 0 by mistake
    // would show different values.
    vulkan.adapters.resize(2);
    KrxFakeAdapter& adapter = vulkan.adapters[1];
    adapter.name = "Second GPU";
    adapter.vendorID = 0x1002;
    adapter.type = KRX_ADAPTER_INTEGRATED;
    adapter.features.rayQuery = 1;
    adapter.features.transientTextures = 1;
    adapter.maxRayRecursionDepth = 31;
    // No compute queues and four transfer queues cover both ends of the queue rule: the record
    // asks for one queue of a kind if the adapter has any, so 0 stays 0 and 4 becomes 1.
    adapter.computeQueues = 0;
    adapter.transferQueues = 4;

    // The 0xAB filling makes untouched bytes visible. The check for zeros further down means
    // something only because the buffer did not start out as zero.
    std::vector<uint8_t> bytes(sizeof(KRXAdapter), 0xAB);
    const KRXChainEntry request{KRX_ADAPTER_TYPE_ID, sizeof(KRXAdapter), bytes.data()};
    helper->forEachAdapter(&vulkan.table, 1, 1, &request);

    KRXAdapter record;
    // The fields are checked on a typed copy, while the raw bytes stay available for the padding
    // check.
    std::memcpy(&record, bytes.data(), sizeof record);
    EXPECT_EQ(record.device.adapterIndex, 1u);
    EXPECT_EQ(record.device.graphicsQueueCount, 1u);
    EXPECT_EQ(record.device.computeQueueCount, 0u); // the adapter has no compute queues
    EXPECT_EQ(record.device.transferQueueCount, 1u);
    const KRXAdapterDesc entry = vulkan.entry(1);
    EXPECT_EQ(std::memcmp(&record.desc, &entry, sizeof entry), 0);
    EXPECT_STREQ(record.desc.name, "Second GPU");
    EXPECT_EQ(record.deviceType, KRX_ADAPTER_INTEGRATED);
    EXPECT_EQ(record.driver.driverID, 13u);
    // The fake numbers its driver texts by adapter: "driver 1" here, "driver 2" for adapter 2 in
    // the device visitor test. The text thus proves which adapter was asked.
    EXPECT_STREQ(record.driver.name, "driver 1");
    EXPECT_STREQ(record.driver.info, "info 1");
    EXPECT_EQ(std::memcmp(&record.features, &adapter.features, sizeof adapter.features), 0);
    EXPECT_EQ(record.subgroup.size, 33u);
    EXPECT_EQ(record.heaps.count, 1u);
    EXPECT_EQ(record.heaps.heaps[0].size, (1ull << 30) + 1);
    EXPECT_EQ(record.sparseTileSize, 0x10001u);
    EXPECT_EQ(record.timestampPeriod, 2.5f);
    EXPECT_EQ(record.maxRayRecursionDepth, 31u);
    // Every byte no query writes is zero, the padding included.
    for (size_t at : {0, 7, 12, 16, 31, 44, 47, 660, 663})
        EXPECT_EQ(bytes[at], 0) << "byte " << at;

    // Queries in the order 6, 7, 0, 5, 2, 4, 1, 3.
    const std::vector<std::pair<uint32_t, uint32_t>> order = {{1, 6}, {1, 7}, {1, 0}, {1, 5},
                                                              {1, 2}, {1, 4}, {1, 1}, {1, 3}};
    // Each pair is an adapter index and a query kind. Comparing the whole list also shows that
    // adapter 0 was not asked and that no query was repeated.
    EXPECT_EQ(vulkan.queries, order);
}

TEST_F(KrxDeviceHelperTest, AdapterVisitorLeavesOtherRequestsAlone)
{
    vulkan.adapters.resize(2);
    std::vector<uint8_t> other(sizeof(KRXAdapter), 0xAB), large(sizeof(KRXAdapter) + 1, 0xAB),
        small(64, 0xAB), served(sizeof(KRXAdapter), 0xAB);
    // One call carries a foreign type, a record one byte too large, a short one of 48 bytes and an
    // exact one. The last is still served, so a request that is passed over does not end the walk.
    const KRXChainEntry requests[] = {
        {KRX_ADAPTER_TYPE_ID + 1, sizeof(KRXAdapter), other.data()},
        {KRX_ADAPTER_TYPE_ID, sizeof(KRXAdapter) + 1, large.data()},
        {KRX_ADAPTER_TYPE_ID, 48, small.data()},
        {KRX_ADAPTER_TYPE_ID, sizeof(KRXAdapter), served.data()},
    };
    helper->forEachAdapter(&vulkan.table, 1, 4, requests);
    EXPECT_EQ(other, std::vector<uint8_t>(sizeof(KRXAdapter), 0xAB));
    EXPECT_EQ(large, std::vector<uint8_t>(sizeof(KRXAdapter) + 1, 0xAB));
    // A smaller record gets its own size of the record, nothing past it.
    EXPECT_EQ(std::memcmp(small.data(), served.data(), 48), 0);
    EXPECT_EQ(small[48], 0xAB);
    EXPECT_EQ(served[8], 1); // adapter index

    // An index past the adapter count touches nothing.
    std::vector<uint8_t> past(sizeof(KRXAdapter), 0xAB);
    const KRXChainEntry pastRequest{KRX_ADAPTER_TYPE_ID, sizeof(KRXAdapter), past.data()};
    // Two adapters exist, so 2 is the first index that is out of range.
    helper->forEachAdapter(&vulkan.table, 2, 1, &pastRequest);
    EXPECT_EQ(past, std::vector<uint8_t>(sizeof(KRXAdapter), 0xAB));
}

TEST_F(KrxDeviceHelperTest, VisitorsAreCalledInOrderAndTheLastResultIsReturned)
{
    vulkan.adapters.resize(1);
    const KRXAdapterVisitor adapterVisitor{reinterpret_cast<void*>(intptr_t(7)), KrxCountingVisitor::visitAdapter};
    const KRXDeviceVisitor deviceVisitor{reinterpret_cast<void*>(intptr_t(9)), KrxCountingVisitor::visitDevice};
    // These join lists that already hold the renderer's own visitors, so they are called last and
    // their answers, 7 and 9, are the ones returned.
    manager->addListener("KRXAdapterVisitor", sizeof adapterVisitor, &adapterVisitor);
    manager->addListener("KRXDeviceVisitor", sizeof deviceVisitor, &deviceVisitor);
    KrxCountingVisitor::calls = 0;

    EXPECT_EQ(helper->forEachAdapter(&vulkan.table, 0, 0, nullptr), 7);
    EXPECT_EQ(KrxCountingVisitor::calls, 1);
    EXPECT_EQ(KrxCountingVisitor::lastTarget, &vulkan.table);

    // An empty slot answers 0 and calls nobody.
    EXPECT_EQ(helper->forEachDevice(2, 0, nullptr), 0);
    EXPECT_EQ(KrxCountingVisitor::calls, 1);

    KrxFakeBackendDevice& device = vulkan.makeDevice(0);
    renderer->registerDevice(2, &device.device);
    EXPECT_EQ(helper->forEachDevice(2, 0, nullptr), 9);
    EXPECT_EQ(KrxCountingVisitor::calls, 2);
    EXPECT_EQ(KrxCountingVisitor::lastTarget, &device.device);

    // Both records are locals of this test, so they are withdrawn here, while the addresses passed
    // to removeListener still name them.
    manager->removeListener("KRXDeviceVisitor", sizeof deviceVisitor, &deviceVisitor);
    manager->removeListener("KRXAdapterVisitor", sizeof adapterVisitor, &adapterVisitor);
}

TEST_F(KrxDeviceHelperTest, DeviceVisitorDescribesTheDevicesOwnAdapter)
{
    vulkan.adapters.resize(3);
    vulkan.adapters[2].name = "Third GPU";
    // Adapter 2 and slot 5 differ on purpose: a record built from the slot number instead of the
    // device's adapter would not pass.
    KrxFakeBackendDevice& device = vulkan.makeDevice(2);
    renderer->registerDevice(5, &device.device);

    KRXAdapter record{};
    const KRXChainEntry request{KRX_ADAPTER_TYPE_ID, sizeof record, &record};
    // Only the renderer's own visitor is listening here, so the 0 is its answer and not that of an
    // empty slot; the filled record confirms that it ran.
    EXPECT_EQ(helper->forEachDevice(5, 1, &request), 0);
    EXPECT_EQ(record.device.adapterIndex, 2u);
    EXPECT_STREQ(record.desc.name, "Third GPU");
    EXPECT_STREQ(record.driver.name, "driver 2");
}

TEST_F(KrxDeviceHelperTest, CreateDeviceChecksTheSlotAndRegistersTheDevice)
{
    vulkan.adapters.resize(1);
    KRXDeviceDesc desc{};
    desc.adapterIndex = 0;
    desc.initialPipelineCacheSize = 77;

    // Slots run from 0 to 7, so 8 is the first invalid one.
    EXPECT_EQ(helper->createDevice(8, &vulkan.table, &desc), nullptr);
    EXPECT_TRUE(loggedHelper("Invalid renderer slot"));
    // A null back end is reported with the same words as a bad slot. Without this clear, the
    // second check would find the first message.
    sink.messages.clear();
    EXPECT_EQ(helper->createDevice(0, nullptr, &desc), nullptr);
    EXPECT_TRUE(loggedHelper("Invalid renderer slot"));
    EXPECT_TRUE(vulkan.created.empty());

    KRXDevice* device = helper->createDevice(3, &vulkan.table, &desc);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(renderer->getDevice(3), device);
    ASSERT_EQ(vulkan.created.size(), 1u);
    // The value 77 shows that the caller's description reaches the back end.
    EXPECT_EQ(vulkan.created[0].initialPipelineCacheSize, 77u);

    EXPECT_EQ(helper->createDevice(3, &vulkan.table, &desc), nullptr);
    EXPECT_TRUE(loggedHelper("A device is already bound at slot 3"));
    EXPECT_EQ(vulkan.created.size(), 1u); // the back end was not asked

    vulkan.refuseDevices = true;
    // Slot 4 is free and the description is good, so the refusal by the back end is the sole cause
    // of failure, and the slot must stay empty.
    EXPECT_EQ(helper->createDevice(4, &vulkan.table, &desc), nullptr);
    EXPECT_TRUE(loggedHelper("Failed to create device"));
    EXPECT_EQ(renderer->getDevice(4), nullptr);
}

TEST_F(KrxDeviceHelperTest, DestroyDevicesWalksTheMaskLowestSlotFirst)
{
    vulkan.adapters.resize(1);
    KrxFakeBackendDevice& first = vulkan.makeDevice(0);
    KrxFakeBackendDevice& kept = vulkan.makeDevice(0);
    KrxFakeBackendDevice& third = vulkan.makeDevice(0);
    renderer->registerDevice(0, &first.device);
    renderer->registerDevice(1, &kept.device);
    renderer->registerDevice(2, &third.device);

    // The mask 0b1101 names slots 0, 2 and 3. Bit 1 is clear, so the device in slot 1 has to
    // survive, and the empty slot 3 is passed over.
    helper->destroyDevices(0b1101); // slot 3 is empty
    EXPECT_EQ(vulkan.destroyed, (std::vector<KRXDevice*>{&first.device, &third.device}));
    EXPECT_EQ(renderer->getDevice(0), nullptr);
    EXPECT_EQ(renderer->getDevice(1), &kept.device);
    EXPECT_EQ(renderer->getDevice(2), nullptr);
    // Each was unregistered (detached) before its back end destroyed it.
    EXPECT_EQ(vulkan.detachesAtDestruction, (std::vector<int>{1, 1}));
    // The device outside the mask must not even have been detached.
    EXPECT_EQ(kept.count("detach"), 0);

    helper->destroyDevices(0);
    EXPECT_EQ(vulkan.destroyed.size(), 2u);
}

} // namespace
