#include "rendering/gpu/GPUAdapters.h"

#include "krx/vulkan/VulkanAPI.h"

#include <QFile>
#include <QString>

#include <cstring>

namespace Zelk::GPU {

Logger logger;

namespace {

const char* const kPciBusInfoExtension = "VK_EXT_pci_bus_info";

// A sysfs number of the PCI device ("0x1a2b\n"); 0 when it cannot be read.
uint32_t pciAttribute(const VkPhysicalDevicePCIBusInfoPropertiesEXT& bus, const char* name)
{
    const QString path = QString::asprintf("/sys/bus/pci/devices/%04x:%02x:%02x.%x/%s", bus.pciDomain, bus.pciBus,
                                           bus.pciDevice, bus.pciFunction, name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const uint32_t value = QString::fromLatin1(file.readAll().trimmed()).toUInt(&ok, 0);
    return ok ? value : 0;
}

bool offersExtension(const KRXVulkanInstanceTable& table, VkPhysicalDevice device, const char* name)
{
    if (!table.vkEnumerateDeviceExtensionProperties)
        return false;
    uint32_t count = 0;
    if (table.vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr) != VK_SUCCESS)
        return false;
    std::vector<VkExtensionProperties> extensions(count);
    if (table.vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data()) < 0)
        return false;
    for (uint32_t i = 0; i < count && i < extensions.size(); ++i) {
        if (std::strcmp(extensions[i].extensionName, name) == 0)
            return true;
    }
    return false;
}

AdapterInfo describe(const KRXVulkanInstanceTable& table, VkPhysicalDevice device, uint32_t instanceVersion)
{
    VkPhysicalDeviceProperties properties{};
    table.vkGetPhysicalDeviceProperties(device, &properties);
    AdapterInfo adapter;
    adapter.description = properties.deviceName;
    adapter.vendorId = properties.vendorID;
    adapter.deviceId = properties.deviceID;

    // Subsystem and revision are PCI facts: sysfs has them once Vulkan names the device's bus.
    if (instanceVersion >= VK_API_VERSION_1_1 && properties.apiVersion >= VK_API_VERSION_1_1
        && table.vkGetPhysicalDeviceProperties2 && offersExtension(table, device, kPciBusInfoExtension)) {
        VkPhysicalDevicePCIBusInfoPropertiesEXT bus{};
        bus.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PCI_BUS_INFO_PROPERTIES_EXT;
        VkPhysicalDeviceProperties2 chained{};
        chained.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        chained.pNext = &bus;
        table.vkGetPhysicalDeviceProperties2(device, &chained);
        adapter.subsystemId = pciAttribute(bus, "subsystem_device") << 16 | pciAttribute(bus, "subsystem_vendor");
        adapter.revisionId = pciAttribute(bus, "revision");
    }

    // A discrete GPU's device-local heaps are its own memory; everything else is shared.
    VkPhysicalDeviceMemoryProperties memory{};
    if (table.vkGetPhysicalDeviceMemoryProperties)
        table.vkGetPhysicalDeviceMemoryProperties(device, &memory);
    const bool discrete = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    for (uint32_t i = 0; i < memory.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i) {
        const VkMemoryHeap& heap = memory.memoryHeaps[i];
        if (discrete && (heap.flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT))
            adapter.dedicatedVideoMemory += heap.size;
        else
            adapter.sharedSystemMemory += heap.size;
    }
    return adapter;
}

} // namespace

std::vector<AdapterInfo> enumerateAdapters()
{
    const IKRXVulkanAPI& api = KRX::Vulkan::vulkanAPI();
    if (api.initialize() != VK_SUCCESS)
        return {}; // no loader: a machine without adapters
    KRXVulkanLoaderTable loader{};
    api.loadLoaderTable(nullptr, &loader);
    if (!loader.vkCreateInstance)
        return {};

    uint32_t instanceVersion = VK_API_VERSION_1_0;
    if (loader.vkEnumerateInstanceVersion && loader.vkEnumerateInstanceVersion(&instanceVersion) != VK_SUCCESS)
        instanceVersion = VK_API_VERSION_1_0;
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Vornik GPU adapters";
    application.apiVersion = instanceVersion >= VK_API_VERSION_1_1 ? VK_API_VERSION_1_1 : VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    const VkResult created = loader.vkCreateInstance(&info, nullptr, &instance);
    if (created == VK_ERROR_INCOMPATIBLE_DRIVER)
        return {}; // no driver installed: a machine without adapters
    if (created != VK_SUCCESS) {
        logger.error("") << "Error, could not create the Vulkan instance needed to enumerate GPU adapters";
        return {};
    }

    KRXVulkanInstanceTable table{};
    api.loadInstanceTable(loader.vkGetInstanceProcAddr, instance, &table);
    std::vector<AdapterInfo> adapters;
    uint32_t count = 0;
    if (table.vkEnumeratePhysicalDevices && table.vkGetPhysicalDeviceProperties
        && table.vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS) {
        std::vector<VkPhysicalDevice> devices(count);
        if (table.vkEnumeratePhysicalDevices(instance, &count, devices.data()) >= 0) {
            for (uint32_t i = 0; i < count && i < devices.size(); ++i)
                adapters.push_back(describe(table, devices[i], application.apiVersion));
        }
    }
    if (table.vkDestroyInstance)
        table.vkDestroyInstance(instance, nullptr);
    return adapters;
}

unsigned chooseAdapterFrom(const std::vector<AdapterInfo>& adapters, unsigned requested)
{
    unsigned chosen = requested;
    if (requested >= adapters.size()) {
        logger.warning("") << "The requested GPU (number " << requested << ") does not exist";
        chosen = 0;
    }
    // Without any adapter there is no description to report.
    if (!adapters.empty())
        logger.info("") << "Using GPU number " << chosen << ": " << adapters[chosen].description;
    return chosen;
}

unsigned chooseAdapter(unsigned requested)
{
    return chooseAdapterFrom(enumerateAdapters(), requested);
}

uint64_t getDedicatedVideoMemory()
{
    const std::vector<AdapterInfo> adapters = enumerateAdapters();
    return adapters.empty() ? 0 : adapters.front().dedicatedVideoMemory;
}

} // namespace Zelk::GPU
