// The operations of a registered effect's `KRXEffectDesc`.
#include <string>

#include "krx/nimbrel/NimbrelDiagnostics.h"
#include "krx/nimbrel/NimbrelEffectDescLoader.h"
#include "krx/nimbrel/NimbrelEffectDescParser.h"
#include "krx/nimbrel/NimbrelEffectPipelineBuild.h"
#include "krx/nimbrel/NimbrelFiles.h"
#include "krx/nimbrel/NimbrelServices.h"

namespace KRXNimbrelEffectDescLoaderModule {
namespace {

NimbrelEffectDescEntry& entryOf(void* context)
{
    return *static_cast<NimbrelEffectDescEntry*>(context);
}

void releaseEntry(void*) {}

// The model keeps its names as strings; the engine's records point at them, so the array stays
// valid until a reload replaces the model (and changes the version).
void getProperties(void* context, uint32_t* count, const KRXEffectProperty** properties)
{
    NimbrelEffectDescEntry& entry = entryOf(context);
    if (entry.enginePropertiesVersion != entry.version) {
        entry.engineProperties.clear();
        for (const KRXNimbrelPropertyDesc& property : entry.parsedDesc.properties)
            entry.engineProperties.push_back({property.name.c_str(), property.type});
        entry.enginePropertiesVersion = entry.version;
    }
    if (count)
        *count = static_cast<uint32_t>(entry.engineProperties.size());
    if (properties)
        *properties = entry.engineProperties.data();
}

uint64_t getVersion(void* context)
{
    return entryOf(context).version;
}

// Parses the source file again; a failure of any kind keeps the description and the version.
uint64_t reload(void* context)
{
    NimbrelEffectDescEntry& entry = entryOf(context);
    if (entry.sourcePath.empty())
        return entry.version;
    const std::string path = entry.sourcePath.string();
    std::error_code error;
    if (!std::filesystem::exists(entry.sourcePath, error)) {
        logError(services().logger, loaderCategory, "Cannot reload, file {0} does not exist anymore.", path);
        return entry.version;
    }
    std::vector<char> bytes;
    try {
        bytes = nimbrel::read_file(entry.sourcePath);
    } catch (const std::runtime_error&) {
        logError(services().logger, loaderCategory, "Cannot reload, error reading file {0}", path);
        return entry.version;
    }
    bytes.push_back('\0');
    KRXNimbrelEffectDesc desc;
    if (!parseEffectDesc(desc, std::string_view(bytes.data(), bytes.size()), path)) {
        logError(services().logger, loaderCategory, "Cannot reload, failed to parse effect desc from file {0}", path);
        return entry.version;
    }
    entry.parsedDesc = std::move(desc);
    return ++entry.version;
}

} // namespace

KRXEffectDesc entryInterface(NimbrelEffectDescEntry& entry)
{
    return {&entry, releaseEntry, getProgram, getProperties, getVersion, reload};
}

} // namespace KRXNimbrelEffectDescLoaderModule
