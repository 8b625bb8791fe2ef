// The Vumo device helper against a scripted engine: a fake "IKRXRenderDeviceHelper" whose
// adapter query fills both records from a script, a fake Vulkan back end answering the adapter
// type, and spdlog's default logger replaced by a sink that keeps every message.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "krx/ComponentManager.h"
#include "krx/nimbrel/NimbrelDeviceCapabilities.h"
#include "platform/graphics/VumoDeviceHelper.h"

namespace {

namespace helper = virel::vumo::device_helper;

// One message, copied out of spdlog's `log_msg`, whose views are valid only during the sink call.
struct VumoLogRecord {
    spdlog::level::level_enum level;
    std::string text;
    std::string function;
};

// Keeps messages in memory in the order they were logged. The base class holds its mutex around
// `sink_it_`, but the tests read `records` directly without it, so read after the logging call has
// returned.
class VumoCapturingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<VumoLogRecord> records;

protected:
    // Stores the raw payload without the logger's pattern, so tests compare exactly the text that
    // was logged. A call without a source location has a null function name, which is stored as an
    // empty string.
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        records.push_back({message.level, std::string(message.payload.data(), message.payload.size()),
                           message.source.funcname ? message.source.funcname : ""});
    }
    void flush_() override {}
};

// Aggregate with defaults, so a case names just the leading fields it needs: `{"gpu"}` is an
// integrated adapter with vendor 0x8086, no Nimbrel ray tracing and a working type query.
struct VumoScriptedAdapter {
    std::string name;
    uint32_t vendorID = 0x8086;
    uint32_t type = KRX_ADAPTER_INTEGRATED;
    bool nimbrelRaytracing = false;
    // Affects the back end's answer alone; the `deviceType` in the adapter record is still filled
    // in from `type`.
    bool typeQueryFails = false;
};

// The engine as the helper sees it; its tables read this script.
struct VumoFakeEngine {
    // The state is static because the interface tables hold plain function pointers with no
    // context argument. It outlives each test, so `reset` has to run before the next one.
    static inline std::vector<VumoScriptedAdapter> adapters;
    static inline bool hasBackend = true;
    static inline std::vector<uint32_t> backendKinds;
    static inline std::vector<std::string> queryProblems;
    static inline std::vector<uint32_t> destroyMasks;
    static inline std::vector<std::pair<uint32_t, KRXDeviceDesc>> created;
    static inline KRXDevice createdDevice{};
    static inline IKRXRenderBackend backend{};

    // Restores the script and empties the recordings. The back end table is cleared before its one
    // entry, `getAdapterInfo`, is set again.
    static void reset()
    {
        adapters.clear();
        hasBackend = true;
        backendKinds.clear();
        queryProblems.clear();
        destroyMasks.clear();
        created.clear();
        backend = {};
        backend.getAdapterInfo = getAdapterInfo;
    }
    // Answers the adapter type and nothing else. The index is checked before the script is
    // subscripted, and `out` is written only when 0 is returned.
    static int32_t getAdapterInfo(uint32_t index, uint32_t kind, void* out)
    {
        if (kind != KRX_ADAPTER_INFO_TYPE || index >= adapters.size() || adapters[index].typeQueryFails)
            return -1;
        *static_cast<uint32_t*>(out) = adapters[index].type;
        return 0;
    }
    static const IKRXRenderBackend* getRenderBackend(uint32_t kind)
    {
        // Recorded before the answer is chosen, so a request that gets null is also kept.
        backendKinds.push_back(kind);
        return hasBackend ? &backend : nullptr;
    }
    static uint32_t getAdapterCount(const IKRXRenderBackend*) { return uint32_t(adapters.size()); }
    // Fills the two records of the single adapter `index`. A query of another shape is noted in
    // `queryProblems` instead of being refused, and a test compares that list with an empty one.
    static int32_t forEachAdapter(const IKRXRenderBackend* from, uint32_t index, uint32_t count,
                                  const KRXChainEntry* items)
    {
        // Pins the order, type ids and byte sizes of the two entries. The count is tested first,
        // so `items[1]` is not looked at in the check when there are fewer entries.
        if (from != &backend || count != 2 || items[0].typeId != KRX_ADAPTER_TYPE_ID || items[0].size != 944 ||
            items[1].typeId != KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID || items[1].size != 28)
            queryProblems.push_back("unexpected query of adapter " + std::to_string(index));
        const VumoScriptedAdapter& scripted = adapters[index];
        auto& adapter = *static_cast<KRXAdapter*>(items[0].data);
        // Stamps the record with its own index, which lets a test tell which adapter's record was
        // copied out.
        adapter.device.adapterIndex = index;
        adapter.device.graphicsQueueCount = 1;
        // The name is borrowed from the script's string, so a record is good for reading its name
        // only until `adapters` is changed or reset. The last three values are the graphics,
        // compute and copy queue counts; they differ so that a mix-up would show in the listing.
        adapter.desc = {scripted.name.c_str(), scripted.vendorID, 0x100 + index, 7, 1, 2, 3};
        adapter.deviceType = scripted.type;
        // The listing is expected to show this id as "Vulkan (MESA_LLVMPIPE)".
        adapter.driver.driverID = 13;
        std::strcpy(adapter.driver.name, "llvmpipe");
        std::strcpy(adapter.driver.info, "Mesa 22.3.6 (LLVM 15.0.6)");
        adapter.features.geometryShader = 1;
        adapter.features.tessellationShader = 1;
        adapter.features.sparseTextures2D = 2; // not 1: reads "no"
        adapter.maxRayRecursionDepth = 31;
        auto& nimbrel = *static_cast<KRXNimbrelDeviceCapabilities*>(items[1].data);
        // Seven values for the 28-byte record, four bytes each. Only the first follows the script;
        // the listing test expects lines for five of them.
        nimbrel = {scripted.nimbrelRaytracing ? 1u : 0u, 1, 1, 0, 0, 1, 1};
        return 0;
    }
    static KRXDevice* createDevice(uint32_t slot, const IKRXRenderBackend*, const KRXDeviceDesc* desc)
    {
        // Copies the description, so it can be examined after the helper's call has returned and
        // whatever `desc` pointed to is gone.
        created.emplace_back(slot, *desc);
        return &createdDevice;
    }
    static void destroyDevices(uint32_t mask) { destroyMasks.push_back(mask); }

    // The entries are positional and must follow the member order of `IKRXRenderDeviceHelper`. The
    // two null entries are operations this fake does not offer, so a helper that began to call one
    // would need it added here.
    static constexpr IKRXRenderDeviceHelper table = {getRenderBackend, getAdapterCount, nullptr,       forEachAdapter,
                                                     nullptr,          createDevice,    destroyDevices};
};

// Registers the fake engine and captures the default logger for each test, then takes both back.
// The script is reset before the table is registered, so a test starts with no adapters and a back
// end present.
class VumoDeviceHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VumoFakeEngine::reset();
        manager->registerInterface("IKRXRenderDeviceHelper", sizeof VumoFakeEngine::table, &VumoFakeEngine::table);
        previous = spdlog::default_logger();
        capture = std::make_shared<VumoCapturingSink>();
        auto logger = std::make_shared<spdlog::logger>("vumo-device-helper-test", capture);
        // A new spdlog logger starts at info level; trace lets lower levels through too, so the
        // exact message lists would also reveal stray debug output.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    void TearDown() override
    {
        spdlog::set_default_logger(previous);
        // MissingInterfacesFailEveryOperation has already removed the interface by this point, so
        // this call must tolerate a name that is no longer registered.
        manager->unregisterInterface("IKRXRenderDeviceHelper", sizeof(IKRXRenderDeviceHelper));
    }
    // The message texts in logging order, without their levels, for comparing a complete log.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const VumoLogRecord& record : capture->records)
            all.push_back(record.text);
        return all;
    }
    // Looks for an exact match of level and text anywhere in the log. Messages from earlier calls
    // in the same test count too, unless the records were cleared in between.
    bool logged(spdlog::level::level_enum level, const std::string& text) const
    {
        for (const VumoLogRecord& record : capture->records) {
            if (record.level == level && record.text == text)
                return true;
        }
        return false;
    }

    const IKRXComponentManager* manager = KRXGetComponentManager();
    std::shared_ptr<spdlog::logger> previous;
    std::shared_ptr<VumoCapturingSink> capture;
};

// The expected results fit a sum of 100 for NVIDIA or 50 for AMD, 20 for index 0, 5 for Nimbrel
// ray tracing, and the adapter's own index if it is discrete. So a discrete NVIDIA GPU gets 100 +
// 20 + 0 = 120 at index 0 but 100 + 1 = 101 at index 1. A later adapter has to score strictly
// higher to replace an earlier one.
TEST_F(VumoDeviceHelperTest, HighestScoreWinsAndATieKeepsTheLowerIndex)
{
    const uint32_t I = KRX_ADAPTER_INTEGRATED, D = KRX_ADAPTER_DISCRETE, C = KRX_ADAPTER_CPU;
    struct Case {
        const char* label;
        std::vector<VumoScriptedAdapter> adapters;
        unsigned expected;
    };
    // In the case of the index bonus, "c" gets 50 + 2 = 52 against 50 for "b" and wins. When its
    // type query fails it falls back to 50, and the tie goes to "b" at index 1. The adapter record
    // still says discrete there, so the bonus must depend on the back end's answer.
    const Case cases[] = {
        {"integrated Intel (20) against discrete NVIDIA with Nimbrel ray tracing (106)",
         {{"igpu", 0x8086, I, false}, {"dgpu", 0x10DE, D, true}},
         1},
        {"two discrete NVIDIA GPUs (120 against 101)", {{"a", 0x10DE, D}, {"b", 0x10DE, D}}, 0},
        {"integrated Intel (20) against discrete AMD (51)", {{"a", 0x8086, I}, {"b", 0x1002, D}}, 1},
        {"integrated with Nimbrel ray tracing (25) against discrete Intel (1)",
         {{"a", 0x8086, I, true}, {"b", 0x8086, D}},
         0},
        {"tie of two integrated NVIDIA GPUs after an AMD one", {{"a", 0x1002, I}, {"b", 0x10DE, I}, {"c", 0x10DE, I}}, 1},
        {"a discrete bonus is the adapter's index", {{"a", 0x8086, I}, {"b", 0x1002, I}, {"c", 0x1002, D}}, 2},
        {"a failed type query drops that bonus",
         {{"a", 0x8086, I}, {"b", 0x1002, I}, {"c", 0x1002, D, false, true}},
         1},
        {"a single CPU adapter of an unknown vendor", {{"cpu", 0x13B5, C}}, 0},
    };
    for (const Case& c : cases) {
        VumoFakeEngine::adapters = c.adapters;
        KRXAdapter adapter{};
        unsigned index = 99;
        int vendor = 0;
        // Starts true, so the adapters without Nimbrel ray tracing prove that false is written out
        // as well.
        bool raytracing = true;
        ASSERT_EQ(helper::selectDevice(manager, &adapter, &index, &vendor, &raytracing), 0) << c.label;
        EXPECT_EQ(index, c.expected) << c.label;
        EXPECT_EQ(adapter.device.adapterIndex, c.expected) << c.label;
        EXPECT_EQ(vendor, int(c.adapters[c.expected].vendorID)) << c.label;
        EXPECT_EQ(raytracing, c.adapters[c.expected].nimbrelRaytracing) << c.label;
        EXPECT_TRUE(logged(spdlog::level::info, "Selected device: " + c.adapters[c.expected].name + "."))
            << c.label;
    }
    // Comparing with an empty list, rather than testing for emptiness, prints the recorded
    // problems on failure.
    EXPECT_EQ(VumoFakeEngine::queryProblems, std::vector<std::string>{});
    EXPECT_EQ(VumoFakeEngine::backendKinds.front(), uint32_t(KRX_BACKEND_VULKAN));
}

// Also shows that the index, vendor and ray tracing outputs may be null; the adapter record is
// still delivered.
TEST_F(VumoDeviceHelperTest, ListsEveryAdapterWithItsBlock)
{
    VumoFakeEngine::adapters = {{"llvmpipe (LLVM 15.0.6, 256 bits)", 0x10005, KRX_ADAPTER_CPU, false}};
    KRXAdapter adapter{};
    ASSERT_EQ(helper::selectDevice(manager, &adapter, nullptr, nullptr, nullptr), 0);

    // The complete log in order, so an additional or missing line fails the test. The fake never
    // writes features such as ray queries or mesh shaders; their "no" relies on the helper handing
    // over a zeroed record.
    const std::vector<std::string> expected = {
        "1 KRXAdapter(s) found:",
        "\t0: llvmpipe (LLVM 15.0.6, 256 bits)",
        "\t\tVendor: Mesa",
        "\t\tDevice type: CPU",
        "\t\tGraphics queue count: 1",
        "\t\tCompute queue count: 2",
        "\t\tCopy queue count: 3",
        "\t\tDriver type: Vulkan (MESA_LLVMPIPE)",
        "\t\tDriver name: llvmpipe",
        "\t\tDriver info: Mesa 22.3.6 (LLVM 15.0.6)",
        "\t\tray pipeline: no",
        "\t\tray queries: no",
        "\t\tconservative rasterization: no",
        "\t\tgeometry shader: yes",
        "\t\ttessellation shader: yes",
        "\t\tmesh shader: no",
        "\t\ttask shader: no",
        "\t\tsparse texture 2D: no",
        "\t\tsparse texture 3D: no",
        "\t\ttransformFeedback: no",
        "\t\ttexture usage transient: no",
        "\t\traytracing max recursion depth: 31",
        "\t\tNimbrel raytracing: no",
        "\t\tNimbrel rasterizer: yes",
        "\t\tNimbrel ray traced shadows: no",
        "\t\tNimbrel denoising: no",
        "\t\tNimbrel displacement: yes",
        "Selected device: llvmpipe (LLVM 15.0.6, 256 bits).",
    };
    EXPECT_EQ(texts(), expected);
    for (const VumoLogRecord& record : capture->records) {
        EXPECT_EQ(record.level, spdlog::level::info) << record.text;
        // The helper passes this namespace name as the source function of its messages, in place
        // of a real function name.
        EXPECT_EQ(record.function, "virel::vumo::device_helper") << record.text;
    }
    EXPECT_STREQ(adapter.driver.name, "llvmpipe"); // the whole record is copied out
}

// An unknown vendor costs an adapter nothing but a warning: as the sole candidate it is selected,
// and the index changes from 7 to 0.
TEST_F(VumoDeviceHelperTest, UnexpectedVendorIsWarnedAndTheAdapterStaysACandidate)
{
    VumoFakeEngine::adapters = {{"odd", 0x13B5, KRX_ADAPTER_INTEGRATED}};
    KRXAdapter adapter{};
    unsigned index = 7;
    EXPECT_EQ(helper::selectDevice(manager, &adapter, &index, nullptr, nullptr), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(logged(spdlog::level::warn, "Unexpected vendor ID: 0x13b5"));
    EXPECT_TRUE(logged(spdlog::level::info, "\t\tVendor: Unknown"));
}

// Calls the name functions directly. A known value gives its name silently; an unknown one gives
// "Unknown" and exactly one warning, with the value in lower-case hex, so 27 appears as 0x1b.
TEST_F(VumoDeviceHelperTest, DisplayNamesOfVendorsDeviceTypesAndDrivers)
{
    struct Case {
        const char* (*name)(uint32_t);
        uint32_t value;
        std::string expected;
        std::string warning; // empty: none
    };
    // The driver values probe the edges of the accepted range: 1 and 26 are named while 0 and 27
    // are not, and 0x100000 and 0x100001 stand apart from that range.
    const Case cases[] = {
        {helper::getVendorName, 0x1002, "AMD", ""},
        {helper::getVendorName, 0x10DE, "NVIDIA", ""},
        {helper::getVendorName, 0x10007, "Mobileye", ""},
        {helper::getVendorName, 0x10008, "Unknown", "Unexpected vendor ID: 0x10008"},
        {helper::getDeviceTypeName, 1, "IntegratedGPU", ""},
        {helper::getDeviceTypeName, 4, "CPU", ""},
        {helper::getDeviceTypeName, 0, "Unknown", "Unexpected device type: 0x0"},
        {helper::getDeviceTypeName, 0xAB, "Unknown", "Unexpected device type: 0xab"},
        {helper::getDriverTypeName, 1, "Vulkan (AMD_PROPRIETARY)", ""},
        {helper::getDriverTypeName, 13, "Vulkan (MESA_LLVMPIPE)", ""},
        {helper::getDriverTypeName, 26, "Vulkan (MESA_AGXV)", ""},
        {helper::getDriverTypeName, 0x100000, "Metal", ""},
        {helper::getDriverTypeName, 0x100001, "WebGPU", ""},
        {helper::getDriverTypeName, 0, "Unknown", "Unexpected driver type: 0x0"},
        {helper::getDriverTypeName, 27, "Unknown", "Unexpected driver type: 0x1b"},
    };
    for (const Case& c : cases) {
        // Drops the previous case's warning, so that the count below belongs to this call alone.
        capture->records.clear();
        // `expected` is a `std::string`, so this compares characters and not the addresses of two
        // C strings.
        EXPECT_EQ(c.name(c.value), c.expected) << c.value;
        if (c.warning.empty()) {
            EXPECT_TRUE(capture->records.empty()) << c.value;
        } else {
            // Has to be an assertion that stops the test, since the next lines read the first
            // record.
            ASSERT_EQ(capture->records.size(), 1u) << c.value;
            EXPECT_EQ(capture->records[0].level, spdlog::level::warn);
            EXPECT_EQ(capture->records[0].text, c.warning);
        }
    }
    EXPECT_STREQ(helper::toYesNo(1), "yes");
    // Just 1 counts as "yes"; other non-zero values do not, which is why the fake's sparse texture
    // value of 2 is listed as "no".
    EXPECT_STREQ(helper::toYesNo(2), "no");
    EXPECT_STREQ(helper::toYesNo(0), "no");
}

// With no adapters the result is -3 and all four outputs keep what the caller put in them. Finding
// nothing is logged at info level, not as an error.
TEST_F(VumoDeviceHelperTest, NoAdapterFailsAndWritesNothing)
{
    KRXAdapter adapter;
    // A recognisable fill makes any write visible. It is checked at byte 500, well inside the
    // 944-byte record, and in `adapterIndex`, whose four bytes read together as 0xCDCDCDCD.
    std::memset(&adapter, 0xCD, sizeof adapter);
    unsigned index = 5;
    int vendor = 6;
    bool raytracing = true;
    EXPECT_EQ(helper::selectDevice(manager, &adapter, &index, &vendor, &raytracing), -3);
    EXPECT_EQ(texts(), (std::vector<std::string>{"0 KRXAdapter(s) found:",
                                                 "No device found matching requested Virel requirements."}));
    EXPECT_EQ(capture->records.back().level, spdlog::level::info);
    EXPECT_EQ(index, 5u);
    EXPECT_EQ(vendor, 6);
    EXPECT_TRUE(raytracing);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&adapter)[500], 0xCD);
    EXPECT_EQ(adapter.device.adapterIndex, 0xCDCDCDCDu);
}

// Takes away the back end first and the whole helper interface second. Selection then returns -3,
// creation returns null, and destruction, which returns nothing, can be judged only by its message
// and the absence of a mask.
TEST_F(VumoDeviceHelperTest, MissingInterfacesFailEveryOperation)
{
    const std::string missingHelper = "Missing required Vumo interface: `IKRXRenderDeviceHelper`.";
    KRXAdapter adapter{};
    // An adapter is available, so the failures below cannot come from an empty list.
    VumoFakeEngine::adapters = {{"gpu"}};

    VumoFakeEngine::hasBackend = false;
    EXPECT_EQ(helper::selectDevice(manager, &adapter, nullptr, nullptr, nullptr), -3);
    EXPECT_TRUE(logged(spdlog::level::err, "Missing required IKRXRenderBackend implementation."));
    EXPECT_EQ(helper::createDevice(manager, 0, &adapter, nullptr), nullptr);
    // Creation words the missing back end differently from selection, so the two messages are
    // checked separately.
    EXPECT_TRUE(logged(spdlog::level::err, "Missing required Vumo interface: `IKRXRenderBackend`."));
    EXPECT_TRUE(VumoFakeEngine::created.empty());

    manager->unregisterInterface("IKRXRenderDeviceHelper", sizeof(IKRXRenderDeviceHelper));
    capture->records.clear();
    EXPECT_EQ(helper::selectDevice(manager, &adapter, nullptr, nullptr, nullptr), -3);
    EXPECT_EQ(helper::createDevice(manager, 0, &adapter, nullptr), nullptr);
    helper::destroyDevice(manager, 0);
    // One identical message from each of the three calls, and nothing else.
    EXPECT_EQ(texts(), (std::vector<std::string>(3, missingHelper)));
    EXPECT_TRUE(VumoFakeEngine::destroyMasks.empty());
}

// The description handed to the engine must equal the adapter's own, byte for byte, apart from the
// size and pointer of the initial pipeline cache when the options supply one.
TEST_F(VumoDeviceHelperTest, OptionsReplaceOnlyThePipelineCacheBytes)
{
    KRXAdapter adapter{};
    adapter.device.adapterIndex = 3;
    adapter.device.initialPipelineCacheSize = 11;
    // Any non-null address serves here; the test compares the pointer and never reads through it.
    adapter.device.initialPipelineCacheData = &adapter;
    adapter.device.graphicsQueueCount = 1;
    adapter.device.transferQueueCount = 1;
    // A non-zero pattern in the reserved bytes would expose a helper that clears them or copies
    // the description field by field.
    std::memset(&adapter.device.reserved, 0x5A, sizeof adapter.device.reserved);

    // With no cache in the options, the adapter's own size of 11 and its pointer must survive.
    const helper::DeviceOptions none{};
    const char cache[64] = {};
    // The leading 0xEE values are filler that must not turn up in the description; the comparison
    // below would catch them.
    const helper::DeviceOptions withCache{{0xEE, 0xEE}, sizeof cache, cache};
    ASSERT_EQ(helper::createDevice(manager, 0, &adapter, &none), &VumoFakeEngine::createdDevice);
    ASSERT_EQ(helper::createDevice(manager, 5, &adapter, &withCache), &VumoFakeEngine::createdDevice);
    ASSERT_EQ(VumoFakeEngine::created.size(), 2u);

    EXPECT_EQ(VumoFakeEngine::created[0].first, 0u);
    EXPECT_EQ(std::memcmp(&VumoFakeEngine::created[0].second, &adapter.device, sizeof(KRXDeviceDesc)), 0);

    EXPECT_EQ(VumoFakeEngine::created[1].first, 5u);
    KRXDeviceDesc expected = adapter.device;
    expected.initialPipelineCacheSize = sizeof cache;
    // The caller's pointer itself is expected, not a copy of the 64 bytes, so the cache must stay
    // alive during the call.
    expected.initialPipelineCacheData = cache;
    EXPECT_EQ(std::memcmp(&VumoFakeEngine::created[1].second, &expected, sizeof expected), 0);
}

// The mask is 1 shifted left by the slot: slot 0 gives 1 and slot 7 gives 0x80. Slot 9 gives 0
// rather than 0x200, and the engine is still called with that empty mask.
TEST_F(VumoDeviceHelperTest, DestroyDevicePassesTheSlotsBitOrAnEmptyMask)
{
    helper::destroyDevice(manager, 0);
    helper::destroyDevice(manager, 7);
    helper::destroyDevice(manager, 9);
    EXPECT_EQ(VumoFakeEngine::destroyMasks, (std::vector<uint32_t>{1u, 0x80u, 0u}));
}

} // namespace
