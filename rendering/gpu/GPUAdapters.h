#pragma once
// The graphics adapters of the machine and the choice of one by number.

#include "core/log/StreamLogger.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The graphics adapters of the machine and the choice of one by number.
namespace Zelk::GPU {

struct AdapterDisplay
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> properties;
};

struct AdapterInfo
{
    std::string description;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subsystemId = 0; // subsystem device id << 16 | subsystem vendor id
    uint32_t revisionId = 0;
    uint64_t dedicatedVideoMemory = 0;
    uint64_t dedicatedSystemMemory = 0;
    uint64_t sharedSystemMemory = 0;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<AdapterDisplay> displays;
};

// The GPU utility's log: its sink is empty until a host binds one, so by default nothing
// it says reaches any output.
extern Logger logger;

// The Vulkan physical devices in the order the loader lists them, through a short-lived
// instance. No loader or no driver: an empty list, silently. Built anew by every call.
std::vector<AdapterInfo> enumerateAdapters();

// requested when such an adapter exists, else 0 after a warning; logs the number chosen.
unsigned chooseAdapter(unsigned requested);
// The same choice over a given list.
unsigned chooseAdapterFrom(const std::vector<AdapterInfo>& adapters, unsigned requested);

// Dedicated video memory of adapter 0; 0 without adapters.
uint64_t getDedicatedVideoMemory();

} // namespace Zelk::GPU
