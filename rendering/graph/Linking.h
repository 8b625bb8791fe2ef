#pragma once
// Linking cooked assemblies for an engine: linker handles, link results and output maps.

#include "linker/api/LinkerApi.h"
#include "quelm/QuelmEngineApi.h"
#include "rendering/LinkedBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Dyx::DataRendering {

// The linker's handle; its deleter keeps the context the handle was made from and releases
// the handle first, then the context.
using LinkerHandleDeleter = std::function<void(Linker::Api::ApiHandle*)>;
using LinkerHandle = std::unique_ptr<Linker::Api::ApiHandle, LinkerHandleDeleter>;

// After a failed link both members are empty.
struct LinkResult
{
    // Still open, so that the output map can be read.
    LinkerHandle handle;
    LinkedBuffer buffer;
};

// What a developer may ask of a link beyond what graph rendering asks.
struct LinkRequest
{
    // Function programs instead of native code (option 4 = 0x1000).
    bool programs = false;
};

// Environment variable that makes graph rendering link with function programs when set to
// "1"; a developer switch, read at each link.
inline constexpr const char* LinkProgramsVariable = "VORNIK_LINK_PROGRAMS";

// A linker context and handle for the platform: option 1 set to 0, the message callback set.
[[nodiscard]] LinkerHandle initLinkerHandle(QuelmEngineIDEnum engineId, const LinkRequest& request = {});

// Links one cooked assembly. The request is taken from LinkProgramsVariable.
[[nodiscard]] LinkResult linkAssembly(const std::string& assembly, QuelmEngineIDEnum engineId);
[[nodiscard]] LinkResult linkAssembly(const std::string& assembly, QuelmEngineIDEnum engineId, const LinkRequest& request);

// Entry k: the cooked output that became output k of the linked binary, or 0xFFFFFFFF.
// Empty for a missing or malformed map.
std::vector<std::uint32_t> readLinkerOutputMap(Linker::Api::ApiHandle* handle);
// The same over a map's bytes; every read stays inside size.
std::vector<std::uint32_t> outputIndexTable(const void* map, std::size_t size);

// Message callback: "Error (severity S): TEXT" as a warning on "Linker", whatever S.
void onLinkerMessage(Linker::Api::ApiHandle* handle, unsigned severity, const char* text);

} // namespace Dyx::DataRendering
