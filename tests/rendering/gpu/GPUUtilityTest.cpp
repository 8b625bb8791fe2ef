// The GPU utility: adapters listed through the scripted Vulkan loader, the adapter choice,
// the brand table, the report and driver dates, and the gpu-info tool.
#include "rendering/gpu/GPUAdapters.h"
#include "rendering/gpu/GPUBrands.h"

#include "krx/vulkan/VulkanAPI.h"
#include "tests/krx/fake_vulkan/FakeVulkan.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zelk::GPU;

namespace {

// Binds a sink that keeps "<severity> <text>" lines while it lives.
class LogCapture
{
public:
    // The lambda holds this object's address, so a capture must stay where it was built until it
    // is destroyed. EXPECT_EQ on the lines makes both their order and the absence of extra lines
    // part of each check.
    LogCapture()
    {
        // The severity is kept as its number, so expected lines start with 0 for information, 1
        // for a warning and 2 for an error.
        logger.setSink([this](Zelk::Logger::LogSeverity severity, const std::string& source, const std::string& text) {
            EXPECT_EQ(source, "");
            lines.push_back(std::to_string(int(severity)) + " " + text);
        });
    }
    // Leaves an empty sink and does not put an earlier one back, so an outer capture must be
    // checked before an inner one is created.
    ~LogCapture() { logger.setSink({}); }
    std::vector<std::string> lines;
};

// The other fields keep their defaults; the report test relies on the numeric ones being 0.
AdapterInfo adapterNamed(const char* description)
{
    AdapterInfo adapter;
    adapter.description = description;
    return adapter;
}

// Opens the fake Vulkan library to reach its configure function, then points the code under test
// at the same path. Both must end up with the same loaded copy, or the machine set through
// configure would not be the one listed.
struct FakeLoader
{
    FakeLoader()
    {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test;
        // RTLD_LOCAL keeps the fake's symbols from serving libraries loaded later.
        library = dlopen(KRX_FAKE_VULKAN, RTLD_NOW | RTLD_LOCAL);
        if (library)
            configure = reinterpret_cast<decltype(configure)>(dlsym(library, "krxFakeVulkanConfigure"));
        Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(KRX_FAKE_VULKAN);
    }
    // Also runs when an ASSERT leaves the test early, so later tests do not inherit the fake path.
    ~FakeLoader() { Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(nullptr); }
    void* library = nullptr;
    void (*configure)(const KrxFakeVulkanConfig*) = nullptr;
};

// Every fake device has the same two heaps, 8 GiB device-local and 2 GiB without flags, so the
// expected sizes differ only through the device type. The ull suffix is needed because 8 << 30
// does not fit an int.
KrxFakePhysicalDevice fakeDevice(const char* name, VkPhysicalDeviceType type, uint32_t vendor)
{
    KrxFakePhysicalDevice device{};
    device.name = name;
    device.vendorID = vendor;
    device.deviceID = 0x1234;
    device.deviceType = type;
    device.heapCount = 2;
    device.heaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    device.heaps[1] = {2ull << 30, 0};
    return device;
}

} // namespace

// One machine description is changed step by step and handed to configure after each change. The
// steps build on each other: the refusal cases still use the single device set before them, and
// the last step relies on the refusal configured just before it.
TEST(GPUAdaptersTest, EnumeratesThroughTheVulkanLoader)
{
    FakeLoader fake;
    // A library that did not open or a missing symbol both leave configure null; dlerror() then
    // gives the reason.
    ASSERT_TRUE(fake.configure) << dlerror();
    KrxFakeVulkanConfig machine{};
    machine.deviceCount = 2;
    machine.devices[0] = fakeDevice("Discrete", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 0x10DE);
    machine.devices[1] = fakeDevice("Integrated", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 0x8086);
    fake.configure(&machine);

    LogCapture log;
    const std::vector<AdapterInfo> adapters = enumerateAdapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].description, "Discrete");
    EXPECT_EQ(adapters[0].vendorId, 0x10DEu);
    EXPECT_EQ(adapters[0].deviceId, 0x1234u);
    // A discrete GPU's device-local heap is its own; the rest, and all of an integrated one's, is shared.
    EXPECT_EQ(adapters[0].dedicatedVideoMemory, 8ull << 30);
    EXPECT_EQ(adapters[0].sharedSystemMemory, 2ull << 30);
    EXPECT_EQ(adapters[1].dedicatedVideoMemory, 0u);
    // The integrated GPU has no dedicated part, so both heaps add up: 8 GiB + 2 GiB = 10 GiB.
    EXPECT_EQ(adapters[1].sharedSystemMemory, 10ull << 30);
    for (const AdapterInfo& adapter : adapters) {
        EXPECT_EQ(adapter.subsystemId, 0u); // no PCI bus information offered
        EXPECT_EQ(adapter.dedicatedSystemMemory, 0u);
        EXPECT_TRUE(adapter.properties.empty());
        EXPECT_TRUE(adapter.displays.empty());
    }
    // The dedicated sizes are 8 GiB and 0, so the first, the largest and the total all agree here.
    EXPECT_EQ(getDedicatedVideoMemory(), 8ull << 30);

    // Every call lists the machine anew.
    machine.deviceCount = 1;
    // A CPU device counts like an integrated one: nothing is dedicated and its 8 + 2 GiB are
    // shared.
    machine.devices[0] = fakeDevice("Only", VK_PHYSICAL_DEVICE_TYPE_CPU, 0x10005);
    fake.configure(&machine);
    const std::vector<AdapterInfo> again = enumerateAdapters();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].description, "Only");
    EXPECT_EQ(again[0].sharedSystemMemory, 10ull << 30);
    // Covers both listings above, and has to come before the next LogCapture takes over the sink.
    EXPECT_TRUE(log.lines.empty());

    // No driver: no adapters, silently; any other refusal is an error line.
    struct Case
    {
        VkResult result;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{VK_ERROR_INCOMPATIBLE_DRIVER, {}},
                          Case{VK_ERROR_INITIALIZATION_FAILED,
                               {"2 Error, could not create the Vulkan instance needed to enumerate GPU adapters"}}}) {
        // The machine still has one device, so an empty list can only come from the refused
        // instance.
        machine.createInstanceResult = c.result;
        fake.configure(&machine);
        LogCapture failing;
        EXPECT_TRUE(enumerateAdapters().empty());
        EXPECT_EQ(failing.lines, c.lines);
    }

    // No loader at all.
    Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting("/nonexistent/libvulkan.so.1");
    // The fake was last set to refuse with VK_ERROR_INITIALIZATION_FAILED, which logs an error
    // line. Its absence from these lines shows that the fake is no longer reached and that a
    // missing loader is silent.
    LogCapture absent;
    EXPECT_TRUE(enumerateAdapters().empty());
    // The answer 0 does not promise that an adapter exists; with an empty list only the warning
    // tells the difference.
    EXPECT_EQ(chooseAdapter(0), 0u);
    EXPECT_EQ(absent.lines, std::vector<std::string>{"1 The requested GPU (number 0) does not exist"});
}

TEST(GPUAdaptersTest, ChoiceOfAScriptedList)
{
    const std::vector<AdapterInfo> two = {adapterNamed("first"), adapterNamed("second")};
    struct Case
    {
        std::vector<AdapterInfo> adapters;
        unsigned requested, chosen;
        std::vector<std::string> lines;
    };
    // Numbers count from 0, so with two adapters 2 is the first one out of range. Such a request
    // warns and falls back to 0, and the "Using" line follows only if there is an adapter 0 to
    // name.
    const Case cases[] = {
        {two, 1, 1, {"0 Using GPU number 1: second"}},
        {two, 2, 0, {"1 The requested GPU (number 2) does not exist", "0 Using GPU number 0: first"}},
        {two, 5, 0, {"1 The requested GPU (number 5) does not exist", "0 Using GPU number 0: first"}},
        {{adapterNamed("only")}, 0, 0, {"0 Using GPU number 0: only"}},
        {{}, 2, 0, {"1 The requested GPU (number 2) does not exist"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        LogCapture log;
        EXPECT_EQ(chooseAdapterFrom(c.adapters, c.requested), c.chosen);
        EXPECT_EQ(log.lines, c.lines);
    }
}

TEST(GPUBrandsTest, TableLookupsReportAndDates)
{
    const std::vector<int> ids = getBrands();
    ASSERT_EQ(ids.size(), 24u);
    // The ids come in table order, not sorted: 5 is missing after 4 and stands at the very end.
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 5), (std::vector<int>{1, 2, 3, 4, 6}));
    EXPECT_EQ(std::vector<int>(ids.end() - 4, ids.end()), (std::vector<int>{23, 22, 24, 5}));
    // Brands 3 and 5 share vendor 0x1002. The lookup by vendor answers 3, so going from brand 5 to
    // its vendor and back does not return 5. An unknown vendor gives 0.
    EXPECT_EQ(getBrandFromVendorId(0x1002), 3);
    EXPECT_EQ(getBrandFromVendorId(0x9999), 0);
    EXPECT_EQ(getBrandVendorId(5), 0x1002u);
    EXPECT_EQ(getBrandVendorId(99), 0u);
    EXPECT_EQ(getBrandName(5), "ati");
    EXPECT_EQ(getBrandName(0), "");
    EXPECT_EQ(getBrandName(99), "");
    // Names match whatever their case but must otherwise be exact: a trailing space is enough to
    // give 0.
    EXPECT_EQ(getBrandFromName("NVIDIA"), 18);
    EXPECT_EQ(getBrandFromName("nvidia"), 18);
    EXPECT_EQ(getBrandFromName("nvidia "), 0);
    EXPECT_TRUE(getVideoDriverInfos().empty());

    struct Date
    {
        const char* text;
        const char* iso;
    };
    // Input is month-day-year, so "3-7-2021" is 7 March and gets padded to "2021-03-07". Month 13
    // is refused, and a date already in ISO order is not passed through.
    for (const Date& d : {Date{"3-7-2021", "2021-03-07"}, Date{"12-31-1999", "1999-12-31"}, Date{"2021-03-07", "none"},
                          Date{"", "none"}, Date{"13-1-2021", "none"}}) {
        EXPECT_EQ(toISODate(d.text).value_or("none"), d.iso) << d.text;
    }
    std::string text = "GeForce RTX";
    toLower(text);
    EXPECT_EQ(text, "geforce rtx");
    EXPECT_TRUE(contains("radeon", ""));
    // A plain substring test without word limits: "corporation" contains "ati", and an empty
    // needle is found in any text.
    EXPECT_TRUE(contains("corporation", "ati"));
    EXPECT_FALSE(contains("intel", "amd"));

    AdapterInfo adapter = adapterNamed("Card");
    adapter.vendorId = 4318;
    adapter.sharedSystemMemory = 1024;
    adapter.displays = {{"left", {}}, {"right", {}}};
    LogCapture log;
    printAdapters({adapterNamed("Plain"), adapter});
    // Ids and sizes are printed in decimal, and the displays heading appears only for an adapter
    // that has displays.
    const std::vector<std::string> expected = {
        "0 GPU adapters: ",
        "0    GPU 0: Plain",          "0       VendorId: 0",   "0       DeviceId: 0",
        "0       SubsystemId: 0",     "0       RevisionId: 0", "0       DedicatedVideoMemory: 0",
        "0       DedicatedSystemMemory: 0", "0       SharedSystemMemory: 0",
        "0    GPU 1: Card",           "0       VendorId: 4318", "0       DeviceId: 0",
        "0       SubsystemId: 0",     "0       RevisionId: 0", "0       DedicatedVideoMemory: 0",
        "0       DedicatedSystemMemory: 0", "0       SharedSystemMemory: 1024",
        "0       Attached Displays:", "0       Display 1: left", "0       Display 1: right",
    };
    EXPECT_EQ(log.lines, expected);
}

TEST(GPUInfoToolTest, PrintsWhatTheUtilityAnswers)
{
    const QString tool = QDir(QString::fromStdString(VornikTest::binDir())).filePath(QStringLiteral("tools/gpu-info"));
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QByteArray out;
        bool oneErrorLine;
    };
    // Vendor ids are read as hexadecimal with or without 0x. An unknown brand or an unreadable
    // date is still an answer with exit code 0, while a bad number or option gives exit code 1, no
    // output and one error line. The warning of --choose goes to standard output.
    const Case cases[] = {
        {{"--brand-of-vendor", "0x1002"}, 0, "3\n", false},
        {{"--brand-of-vendor", "10de"}, 0, "18\n", false},
        {{"--brand-of-name", "Intel"}, 0, "14\n", false},
        {{"--brand", "5"}, 0, "name=\"ati\" vendor=0x1002\n", false},
        {{"--brand", "99"}, 0, "name=\"\" vendor=0x0000\n", false},
        {{"--brands"}, 0, "1 2 3 4 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 23 22 24 5\n", false},
        {{"--iso-date", "3-7-2021"}, 0, "2021-03-07\n", false},
        {{"--iso-date", "2021-03-07"}, 0, "\n", false},
        // No Vulkan driver on this machine (the loader finds no ICD).
        {{}, 0, "GPU adapters: \n", false},
        {{"--choose", "2"}, 0, "warning: The requested GPU (number 2) does not exist\nchosen 0\n", false},
        {{"--choose", "two"}, 1, "", true},
        {{"--brand-of-vendor", "0xZZ"}, 1, "", true},
        {{"--colour"}, 1, "", true},
        {{"--bogus", "1"}, 1, "", true},
    };
    // Both variables name the loader's driver files, for newer and older loaders. Pointing them at
    // a missing file gives the driverless result even on a machine with a GPU.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VK_ICD_FILENAMES"), QStringLiteral("/nonexistent/icd.json"));
    environment.insert(QStringLiteral("VK_DRIVER_FILES"), QStringLiteral("/nonexistent/icd.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(tool, c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_EQ(process.readAllStandardOutput(), c.out);
        const QByteArray err = process.readAllStandardError();
        // Only the number of error lines is checked, not their wording.
        EXPECT_EQ(err.count('\n'), c.oneErrorLine ? 1 : 0) << err.toStdString();
    }
}
