// The Nimbrel loader module's adapter and device visitors over scripted adapters and devices,
// its registration, `getStaticComponent`, and the loader's message family.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/krx/FakeRenderBackend.h"
#include "tests/krx/KrxModules.h"
#include "tests/krx/KrxRenderer.h"
#include "krx/nimbrel/NimbrelDeviceCapabilities.h"
#include "krx/nimbrel/NimbrelDiagnostics.h"
#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "krx/vulkan/VulkanBackendUtils.h"

// GCC 12 warns about members left to their defaults in designated initializers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace nimbrelModule = KRXNimbrelEffectDescLoaderModule;

using NimbrelCapabilities = KRXNimbrelDeviceCapabilities;

// Turns a record into text so that one comparison shows the fields together when it fails. They
// print as raytracing, invocationReorder, rasterizer, rayTracedShadows, denoising, displacement
// and fragmentShaderInterlock; the expected records below are easiest to read in that order.
std::string nimbrelDescribe(const NimbrelCapabilities& c)
{
    char text[64];
    std::snprintf(text, sizeof text, "{%u,%u,%u,%u,%u,%u,%u}", c.raytracing, c.invocationReorder, c.rasterizer,
                  c.rayTracedShadows, c.denoising, c.displacement, c.fragmentShaderInterlock);
    return text;
}

// The full set a fake device starts with. The interlock extension is in it too, although it drives
// its own capability and not ray tracing. Cases erase names from the device's copy, never from
// this set.
const std::set<std::string> nimbrelAllRayTracingExtensions = {
    "VK_KHR_acceleration_structure", "VK_KHR_ray_tracing_pipeline", "VK_EXT_robustness2", "VK_KHR_ray_query",
    "VK_EXT_fragment_shader_interlock"};

// A device of the fake back end that also answers the capability record and the extension query.
struct NimbrelFakeDevice : KrxFakeBackendDevice {
    NimbrelFakeDevice(const IKRXRenderBackend* owner, uint32_t adapter) : KrxFakeBackendDevice(owner, adapter)
    {
        // Replaces the query of the base device. The lambda captures nothing, as it has to become
        // a plain function pointer, and finds its device through the user data instead. Both
        // answers point into the fake, so they are valid only as long as it lives.
        device.queryInterface = [](void* self, uint64_t id) -> void* {
            auto& fake = static_cast<NimbrelFakeDevice&>(of(self));
            // With the switch off, the id falls through to the null at the end, which is how a
            // device without this interface answers.
            if (id == KRX_DEVICE_CAPABILITIES_ID && fake.answersCapabilities)
                return &fake.capabilities;
            if (id == KRX_DEVICE_EXTENSION_QUERY_ID && fake.answersExtensions)
                return &fake.extensionQuery;
            return nullptr;
        };
        // Uses the same user data as the device, so the lookup from pointer to fake works here as
        // well. The count in a set is 0 or 1, which serves directly as the yes or no answer.
        extensionQuery = {device.userData, [](void* self, const char* name) -> uint32_t {
                              return static_cast<NimbrelFakeDevice&>(of(self)).extensions.count(name);
                          }};
        capabilities.rayTracingPipeline = 1;
        capabilities.rayQuery = 1;
        capabilities.tessellationShader = 1;
    }

    KRXDeviceCapabilities capabilities{};
    IKRXDeviceExtensionQuery extensionQuery{};
    std::set<std::string> extensions = nimbrelAllRayTracingExtensions;
    // Vulkan packs the minor version from bit 12 and the major version from bit 22, so 0x402000 is
    // 1.2 and 0x401000 is 1.1.
    uint32_t apiVersion = 0x402000;
    bool answersCapabilities = true;
    bool answersExtensions = true;
};

// Stands in for the Vulkan back end's utilities: reports the fake device's API version.
struct NimbrelFakeBackendUtils {
    // Writes the API version alone; the other members of the output stay as the caller left them.
    static void getVulkanDeviceInfo(KRXDevice* device, KRXVulkanDeviceInfo* out)
    {
        out->apiVersion = static_cast<NimbrelFakeDevice&>(KrxFakeBackendDevice::of(device->userData)).apiVersion;
    }
    // The other operations are null, so the visitors can use nothing from this table but the
    // device information.
    static IKRXVulkanBackendUtils table() { return {nullptr, getVulkanDeviceInfo, nullptr, nullptr, nullptr, nullptr}; }
};

class NimbrelVisitorsTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the lines below already use the logger and the
        // manager. TearDown undoes the steps in reverse and calls the base last.
        KrxServicesTest::SetUp();
        logger->addSink(&sink.sink);
        const IKRXVulkanBackendUtils utils = NimbrelFakeBackendUtils::table();
        manager->registerInterface("IKRXVulkanBackendUtils", sizeof utils, &utils);
        // One adapter with default values. Tests that need other adapters assign the list again,
        // and the check on an index out of range counts on exactly one.
        backend.adapters.resize(1);
    }
    void TearDown() override
    {
        manager->unregisterInterface("IKRXVulkanBackendUtils", sizeof(IKRXVulkanBackendUtils));
        logger->removeSink(&sink.sink);
        KrxServicesTest::TearDown();
    }
    // The visitors take their context as a plain void pointer, while the fixture holds the manager
    // as const; the cast only bridges the two types.
    void* context() const { return const_cast<IKRXComponentManager*>(manager); }
    NimbrelCapabilities visitAdapter(uint32_t index)
    {
        NimbrelCapabilities record{};
        // A pattern instead of zeros, since zero is a real answer meaning "not available". Bytes
        // the visitor did not write can then be told from capabilities it switched off.
        std::memset(&record, 0xAB, sizeof record);
        // The visitor returns nothing; its answer arrives through the pointer in this chain entry.
        const KRXChainEntry entry{KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID, sizeof record, &record};
        nimbrelModule::visitAdapter(context(), &backend.table, index, 1, &entry);
        return record;
    }
    NimbrelCapabilities visitDevice(NimbrelFakeDevice& device)
    {
        NimbrelCapabilities record{};
        std::memset(&record, 0xAB, sizeof record);
        const KRXChainEntry entry{KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID, sizeof record, &record};
        nimbrelModule::visitDevice(context(), &device.device, 1, &entry);
        return record;
    }
    // Picks the warnings of the device visitor alone. The device test also compares the total
    // number of messages, so one of another level or category cannot slip by.
    std::vector<std::string> visitorWarnings() const
    {
        std::vector<std::string> texts;
        for (const auto& message : sink.messages) {
            if (message.category == "NimbrelDeviceVisitor" && message.level == KRX_LOG_WARNING)
                texts.push_back(message.text);
        }
        return texts;
    }

    KrxRecordingSink sink;
    KrxFakeBackend backend{0, "Vulkan"};
};

// The most a device gets in these tests. invocationReorder and denoising stay 0 even here.
constexpr NimbrelCapabilities nimbrelEverything = {1, 0, 1, 1, 0, 1, 1};
constexpr NimbrelCapabilities nimbrelNothing = {0, 0, 0, 0, 0, 0, 0};

TEST_F(NimbrelVisitorsTest, AdapterCapabilitiesFollowFeaturesDepthAndVendor)
{
    struct Case {
        const char* label;
        uint32_t vendor;
        KRXAdapterFeatures features;
        uint32_t depth;
        std::set<uint32_t> failingKinds;
        NimbrelCapabilities expected;
    };
    KRXAdapterFeatures full{};
    // Each flag backs a capability of its own: ray tracing, ray-traced shadows and displacement.
    full.rayTracingPipeline = full.rayQuery = full.tessellationShader = 1;
    KRXAdapterFeatures none{};
    // Ray tracing needs the feature, a recursion depth of at least 2 and vendor 0x10DE. Missing
    // the depth or the vendor costs only that first field. A failed depth query acts like too
    // small a depth, even though the adapter holds 31, and a failed feature query acts like an
    // adapter with no features.
    const Case cases[] = {
        {"NVIDIA with ray tracing", 0x10DE, full, 2, {}, nimbrelEverything},
        {"recursion depth 1", 0x10DE, full, 1, {}, {0, 0, 1, 1, 0, 1, 1}},
        {"AMD", 0x1002, full, 31, {}, {0, 0, 1, 1, 0, 1, 1}},
        {"Intel", 0x8086, full, 31, {}, {0, 0, 1, 1, 0, 1, 1}},
        {"no features", 0x10DE, none, 31, {}, {0, 0, 1, 0, 0, 0, 1}},
        {"feature query fails", 0x10DE, full, 31, {KRX_ADAPTER_INFO_FEATURES}, {0, 0, 1, 0, 0, 0, 1}},
        {"depth query fails", 0x10DE, full, 31, {KRX_ADAPTER_INFO_MAX_RAY_RECURSION}, {0, 0, 1, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        // Two fresh adapters, with the case placed in the second, so a visitor that ignores its
        // index and reads the first one gives a wrong record. The new list also drops the settings
        // of the previous case.
        backend.adapters.assign(2, KrxFakeAdapter{});
        KrxFakeAdapter& adapter = backend.adapters[1];
        adapter.vendorID = c.vendor;
        adapter.features = c.features;
        adapter.maxRayRecursionDepth = c.depth;
        adapter.failingKinds = c.failingKinds;
        EXPECT_EQ(nimbrelDescribe(visitAdapter(1)), nimbrelDescribe(c.expected)) << c.label;
    }
    EXPECT_TRUE(sink.messages.empty()) << "the adapter visitor logs nothing";
}

TEST_F(NimbrelVisitorsTest, DeviceCapabilitiesFollowApiVersionExtensionsAndVendor)
{
    const std::string amd = "Selected device reports to be raytracing capable, but Nimbrel raytracing capabilities "
                            "will be disabled because they are not production ready on AMD GPU device yet.";
    const std::string intel = "Selected device reports to be raytracing capable, but Nimbrel raytracing "
                              "capabilities will be disabled because they are not production ready on Intel GPU "
                              "device yet.";
    // This text also serves an adapter index outside the list, where no vendor can be read.
    const std::string other = "Selected device reports to be raytracing capable, but Nimbrel raytracing "
                              "capabilities will be disabled because they are not production ready on this GPU "
                              "device yet.";
    // The defaults describe a device that gets everything, so each row names only what it changes
    // and what that change costs.
    struct Case {
        const char* label;
        uint32_t vendor = 0x10DE;
        uint32_t apiVersion = 0x402000;
        std::set<std::string> missing;      // extensions left out
        KRXDeviceCapabilities capabilities{1, 1, 0, 0, 1};
        uint32_t adapterIndex = 0;
        bool answersCapabilities = true;
        bool answersExtensions = true;
        bool utilsRegistered = true;
        NimbrelCapabilities expected = nimbrelEverything;
        std::string warning;
    };
    // A warning is due only where the vendor alone stops ray tracing. Without robustness2 ray
    // tracing is lost silently, because the device is not capable in the first place. Losing ray
    // query costs just the shadows, while losing acceleration structures costs both. Below Vulkan
    // 1.2 only the interlock remains, and it follows its extension.
    const Case cases[] = {
        {.label = "NVIDIA on Vulkan 1.2"},
        {.label = "AMD", .vendor = 0x1002, .expected = {0, 0, 1, 1, 0, 1, 1}, .warning = amd},
        {.label = "Intel", .vendor = 0x8086, .expected = {0, 0, 1, 1, 0, 1, 1}, .warning = intel},
        {.label = "other vendor", .vendor = 0x13B5, .expected = {0, 0, 1, 1, 0, 1, 1}, .warning = other},
        {.label = "adapter outside the list", .adapterIndex = 4, .expected = {0, 0, 1, 1, 0, 1, 1}, .warning = other},
        {.label = "Vulkan 1.1", .apiVersion = 0x401000, .expected = {0, 0, 0, 0, 0, 0, 1}},
        {.label = "Vulkan 1.1 without interlock",
         .apiVersion = 0x401000,
         .missing = {"VK_EXT_fragment_shader_interlock"},
         .expected = nimbrelNothing},
        {.label = "no robustness2", .missing = {"VK_EXT_robustness2"}, .expected = {0, 0, 1, 1, 0, 1, 1}},
        {.label = "no ray query extension", .missing = {"VK_KHR_ray_query"}, .expected = {1, 0, 1, 0, 0, 1, 1}},
        {.label = "no acceleration structures",
         .missing = {"VK_KHR_acceleration_structure"},
         .expected = {0, 0, 1, 0, 0, 1, 1}},
        {.label = "device without ray tracing, ray query or tessellation",
         .capabilities = {0, 0, 0, 0, 0},
         .expected = {0, 0, 1, 0, 0, 0, 1}},
        {.label = "no capability record", .answersCapabilities = false, .expected = nimbrelNothing},
        {.label = "no extension query", .answersExtensions = false, .expected = nimbrelNothing},
        {.label = "no Vulkan back-end utilities", .utilsRegistered = false, .expected = nimbrelNothing},
    };
    for (const Case& c : cases) {
        backend.adapters.assign(1, KrxFakeAdapter{});
        backend.adapters[0].vendorID = c.vendor;
        // The device refers to its adapter by index, and the vendor comes from there. Index 4 with
        // a list of one is the case where that lookup finds nothing.
        NimbrelFakeDevice device(&backend.table, c.adapterIndex);
        device.apiVersion = c.apiVersion;
        for (const std::string& name : c.missing)
            device.extensions.erase(name);
        device.capabilities = c.capabilities;
        device.answersCapabilities = c.answersCapabilities;
        device.answersExtensions = c.answersExtensions;
        if (!c.utilsRegistered)
            manager->unregisterInterface("IKRXVulkanBackendUtils", sizeof(IKRXVulkanBackendUtils));
        // Cleared right before the visit, so the counts below cover this one call.
        sink.messages.clear();

        EXPECT_EQ(nimbrelDescribe(visitDevice(device)), nimbrelDescribe(c.expected)) << c.label;
        const std::vector<std::string> expectedWarnings =
            c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning};
        EXPECT_EQ(visitorWarnings(), expectedWarnings) << c.label;
        EXPECT_EQ(sink.messages.size(), expectedWarnings.size()) << c.label;

        // Puts the table back, since the next case and TearDown expect it to be registered.
        if (!c.utilsRegistered) {
            const IKRXVulkanBackendUtils utils = NimbrelFakeBackendUtils::table();
            manager->registerInterface("IKRXVulkanBackendUtils", sizeof utils, &utils);
        }
    }
}

TEST_F(NimbrelVisitorsTest, OnlyTheFirstCapabilityEntryOfAtMost28BytesIsServed)
{
    // Ray tracing is on for adapter 0, so a served record begins with 1, which neither the fill
    // pattern nor a zeroed record would show.
    backend.adapters[0].features.rayTracingPipeline = 1;
    backend.adapters[0].maxRayRecursionDepth = 2;
    NimbrelFakeDevice device(&backend.table, 0);
    const auto untouched = [] {
        NimbrelCapabilities record;
        std::memset(&record, 0xAB, sizeof record);
        return nimbrelDescribe(record);
    }();

    // The two records lie next to each other with spare bytes behind them. A write past the first
    // one lands in the second, where a check can see it.
    struct Buffers {
        NimbrelCapabilities a, b;
        uint8_t padding[8];
    };
    using Visit = std::function<void(uint32_t count, const KRXChainEntry* chain)>;
    // Gives both visitors one signature so the same checks run on each. In a failure message 0 is
    // the adapter visitor and 1 the device visitor.
    const Visit visitors[] = {
        [&](uint32_t count, const KRXChainEntry* chain) {
            nimbrelModule::visitAdapter(context(), &backend.table, 0, count, chain);
        },
        [&](uint32_t count, const KRXChainEntry* chain) {
            nimbrelModule::visitDevice(context(), &device.device, count, chain);
        },
    };
    for (size_t v = 0; v < 2; ++v) {
        Buffers buffers;
        std::memset(&buffers, 0xAB, sizeof buffers);
        const uint64_t id = KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID;

        // The size is right but the ids are foreign, one of them just a single step away; neither
        // record may be written.
        const KRXChainEntry others[] = {{KRX_ADAPTER_TYPE_ID, 28, &buffers.a}, {id + 1, 28, &buffers.b}};
        visitors[v](2, others);
        EXPECT_EQ(nimbrelDescribe(buffers.a), untouched) << v;
        EXPECT_EQ(nimbrelDescribe(buffers.b), untouched) << v;

        // A record is seven 32-bit fields, 28 bytes. One byte more and the entry is refused as a
        // whole, not filled up to the known size.
        const KRXChainEntry tooLarge{id, 29, &buffers.a};
        visitors[v](1, &tooLarge);
        EXPECT_EQ(nimbrelDescribe(buffers.a), untouched) << v;

        // The foreign entry in front is passed over, the first match is filled, and the search
        // ends there: the second match keeps its pattern.
        const KRXChainEntry twice[] = {{id + 1, 28, &buffers.b}, {id, 28, &buffers.a}, {id, 28, &buffers.b}};
        visitors[v](3, twice);
        EXPECT_EQ(buffers.a.rasterizer, 1u) << v;
        EXPECT_EQ(nimbrelDescribe(buffers.b), untouched) << v;

        // A shorter record is written up to its own size.
        std::memset(&buffers, 0xAB, sizeof buffers);
        // Eight bytes hold two fields. Both get written, and the third still shows the fill
        // pattern.
        const KRXChainEntry shorter{id, 8, &buffers.a};
        visitors[v](1, &shorter);
        EXPECT_EQ(buffers.a.raytracing, 1u) << v;
        EXPECT_EQ(buffers.a.invocationReorder, 0u) << v;
        EXPECT_EQ(buffers.a.rasterizer, 0xABABABABu) << v;

        // A count of zero comes with a null chain, which must not be read.
        visitors[v](0, nullptr);
    }

    // An adapter index that is not below the adapter count leaves the record alone.
    EXPECT_EQ(nimbrelDescribe(visitAdapter(1)), untouched);
}

TEST_F(NimbrelVisitorsTest, ModuleAddsAndRemovesBothVisitorsWithTheManagerAsContext)
{
    // A load through another manager (a forwarding copy) has that one as context, and an unload
    // through any manager removes the records; no later load keeps the earlier context.
    {
        // The copy lives only in this block, so its records must be gone before the block ends;
        // otherwise the visitors would keep a context that no longer exists.
        const IKRXComponentManager earlier = *manager;
        krxNimbrelLoaderModuleEntry(&earlier, 0);
        void* earlierRecords[1] = {};
        ASSERT_EQ(manager->getListeners("KRXAdapterVisitor", 1, earlierRecords), 1u);
        EXPECT_EQ(static_cast<const KRXAdapterVisitor*>(earlierRecords[0])->userData, &earlier);
        // Phase 0 loads and phase 1 unloads. Unloading through the real manager must also remove
        // what was added through the copy.
        krxNimbrelLoaderModuleEntry(manager, 1);
        // A null buffer of size 0 asks for the number of listeners alone.
        ASSERT_EQ(manager->getListeners("KRXAdapterVisitor", 0, nullptr), 0u);
        ASSERT_EQ(manager->getListeners("KRXDeviceVisitor", 0, nullptr), 0u);
    }

    krxNimbrelLoaderModuleEntry(manager, 0);
    void* records[4] = {};
    ASSERT_EQ(manager->getListeners("KRXAdapterVisitor", 4, records), 1u);
    const auto* adapterVisitor = static_cast<const KRXAdapterVisitor*>(records[0]);
    // The user data must be the manager of this load, not the copy used before it.
    EXPECT_EQ(adapterVisitor->userData, manager);
    EXPECT_EQ(adapterVisitor->visit, &nimbrelModule::visitAdapter);
    ASSERT_EQ(manager->getListeners("KRXDeviceVisitor", 4, records), 1u);
    const auto* deviceVisitor = static_cast<const KRXDeviceVisitor*>(records[0]);
    EXPECT_EQ(deviceVisitor->userData, manager);
    EXPECT_EQ(deviceVisitor->visit, &nimbrelModule::visitDevice);

    krxNimbrelLoaderModuleEntry(manager, 2); // any other phase does nothing
    EXPECT_EQ(manager->getListeners("KRXAdapterVisitor", 0, nullptr), 1u);

    krxNimbrelLoaderModuleEntry(manager, 1);
    EXPECT_EQ(manager->getListeners("KRXAdapterVisitor", 0, nullptr), 0u);
    EXPECT_EQ(manager->getListeners("KRXDeviceVisitor", 0, nullptr), 0u);
}

TEST_F(NimbrelVisitorsTest, StaticComponentIsTheRegisteredTableOrNull)
{
    void* expected = nullptr;
    manager->getInterface("IKRXMemory", sizeof(IKRXMemory), &expected);
    EXPECT_EQ(nimbrelModule::getStaticComponent(manager, "IKRXMemory", sizeof(IKRXMemory), logger, true), expected);
    // A missing component that is not required gives null, and the process goes on. The next check
    // makes sure that the lookup did not register the name as a side effect.
    EXPECT_EQ(nimbrelModule::getStaticComponent(manager, "IKRXNoSuchComponent", 8, logger, false), nullptr);
    EXPECT_EQ(manager->hasInterface("IKRXNoSuchComponent"), 0);
}

// Prints every message on the standard error, where a death test can see it.
void nimbrelPrintToStderr(void*, uint32_t level, const char* category, const char* text)
{
    std::fprintf(stderr, "[%u][%s] %s\n", level, category, text);
}

// Runs in the child process of the death test. The logger argument passed on is null, yet the
// message must still reach the sink added here, so the function has to obtain a logger without
// that argument.
void nimbrelRequireMissingComponent(const IKRXComponentManager* manager, IKRXLogger* logger)
{
    // Static, so the sink still exists while the process is ending.
    static KRXLogSink stderrSink{nimbrelPrintToStderr, nullptr};
    logger->addSink(&stderrSink);
    nimbrelModule::getStaticComponent(manager, "IKRXNoSuchComponent", 8, nullptr, true);
}

TEST_F(NimbrelVisitorsTest, MissingRequiredComponentEndsTheProcess)
{
    // This style starts the test program again for the child instead of only forking it, which
    // avoids trouble with threads that are already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both parts must hold: exit code 1 and the text on standard error. The brackets are escaped
    // because the text is matched as a regular expression.
    EXPECT_EXIT(nimbrelRequireMissingComponent(manager, logger), ::testing::ExitedWithCode(1),
        "\\[0\\]\\[NIMBREL_VUMO_GET_STATIC_COMPONENT\\] Missing KRX component IKRXNoSuchComponent");
}

// Counts how often it is formatted.
struct NimbrelFormatProbe {
    static inline int formatted = 0;
};

} // namespace

// A specialization has to stand in a namespace that encloses the template, so the unnamed
// namespace is closed before it and opened again after it.
template <>
struct fmt::formatter<NimbrelFormatProbe> : fmt::formatter<fmt::string_view> {
    auto format(NimbrelFormatProbe, fmt::format_context& context) const
    {
        // The count is the point of this type: it shows whether an argument was formatted at all,
        // even where no text comes out.
        ++NimbrelFormatProbe::formatted;
        return fmt::formatter<fmt::string_view>::format("probe", context);
    }
};

namespace {

TEST_F(NimbrelVisitorsTest, MessagesWithoutALogOperationAreDroppedUnformatted)
{
    // A logger whose operations are all null, the second case next to having no logger.
    const IKRXLogger zeroFilled{};
    NimbrelFormatProbe::formatted = 0;
    nimbrelModule::logError(nullptr, nimbrelModule::loaderCategory, "Error reading file {0}", NimbrelFormatProbe{});
    nimbrelModule::logWarning(&zeroFilled, nimbrelModule::loaderCategory, "Error reading file {0}", NimbrelFormatProbe{});
    // Still 0, so the check for a usable logger comes before the formatting, and a dropped message
    // costs no formatting work.
    EXPECT_EQ(NimbrelFormatProbe::formatted, 0);
    nimbrelModule::logError(logger, nimbrelModule::loaderCategory, "Error reading file {0}", NimbrelFormatProbe{});
    EXPECT_EQ(NimbrelFormatProbe::formatted, 1);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "Error reading file probe");
}

TEST_F(NimbrelVisitorsTest, MessagesReachTheSinksAsFormattedText)
{
    const char* loader = nimbrelModule::loaderCategory;
    // The arguments carry percent signs and braces. Text that was formatted a second time, by
    // printf rules or by fmt, would come out changed or fail.
    nimbrelModule::logError(logger, loader, "Error reading file {0}", "/data/100%done/%s.toml");
    nimbrelModule::logError(logger, loader, "Shader source {0} not found.", std::string("blur{x}"));
    // The hash has its top bit set, so printing it as a signed number would give a negative value
    // instead of 9223372036854775809.
    nimbrelModule::logError(logger, loader, "Cannot find technique with hash {} for {}.", uint64_t(0x8000000000000001ull),
                      std::string("Tonemap"));
    nimbrelModule::logMessage(logger, KRX_LOG_WARNING, loader, "{0} failed to compile:\n{1}", "main.frag",
                        std::string("1:2: error"));
    nimbrelModule::logError(logger, loader, "Mismatch pass counts in inheritance from {0} to {1} ({2} vs {3}).", "base",
                      "derived", 2u, 3u);
    nimbrelModule::logWarning(logger, nimbrelModule::deviceVisitorCategory, "Missing technique attribute.");

    struct Expected {
        uint32_t level;
        std::string category;
        std::string text;
    };
    const Expected expected[] = {
        {KRX_LOG_ERROR, loader, "Error reading file /data/100%done/%s.toml"},
        {KRX_LOG_ERROR, loader, "Shader source blur{x} not found."},
        {KRX_LOG_ERROR, loader, "Cannot find technique with hash 9223372036854775809 for Tonemap."},
        {KRX_LOG_WARNING, loader, "main.frag failed to compile:\n1:2: error"},
        {KRX_LOG_ERROR, loader, "Mismatch pass counts in inheritance from base to derived (2 vs 3)."},
        {KRX_LOG_WARNING, "NimbrelDeviceVisitor", "Missing technique attribute."},
    };
    // Stops here if the number differs, since the loop below indexes both lists.
    ASSERT_EQ(sink.messages.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(sink.messages[i].level, expected[i].level) << i;
        EXPECT_EQ(sink.messages[i].category, expected[i].category) << i;
        EXPECT_EQ(sink.messages[i].text, expected[i].text) << i;
    }
}

// With the renderer and the Nimbrel module loaded, one query through the device helper fills
// both records, as the graphics layer asks for them.
class NimbrelThroughDeviceHelperTest : public KrxRendererTest {};

TEST_F(NimbrelThroughDeviceHelperTest, OneQueryFillsTheAdapterAndTheNimbrelRecord)
{
    KrxFakeBackend backend{0, "Vulkan"};
    backend.adapters.resize(1);
    backend.adapters[0].features.rayTracingPipeline = 1;
    // A depth of 4 serves both records: it is reported as it stands in the first and is enough for
    // ray tracing in the second.
    backend.adapters[0].maxRayRecursionDepth = 4;
    krxNimbrelLoaderModuleEntry(manager, 0);
    IKRXRenderDeviceHelper* helper = nullptr;
    krxRequest(manager, "IKRXRenderDeviceHelper", sizeof(IKRXRenderDeviceHelper), &helper);

    KRXAdapter adapter{};
    NimbrelCapabilities capabilities{};
    // Two records of different owners in one chain; each one is recognised by its id and filled by
    // the code responsible for it.
    const KRXAdapterQuery items[] = {{KRX_ADAPTER_TYPE_ID, sizeof adapter, &adapter},
                                     {KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID, sizeof capabilities, &capabilities}};
    helper->forEachAdapter(&backend.table, 0, 2, items);
    EXPECT_STREQ(adapter.desc.name, "Fake GPU");
    EXPECT_EQ(adapter.maxRayRecursionDepth, 4u);
    // Only the ray tracing feature is set, so shadows and displacement stay 0, while the
    // rasterizer and the interlock need no feature flag.
    EXPECT_EQ(nimbrelDescribe(capabilities), nimbrelDescribe({1, 0, 1, 0, 0, 0, 1}));
    krxNimbrelLoaderModuleEntry(manager, 1);
}

} // namespace

#pragma GCC diagnostic pop
