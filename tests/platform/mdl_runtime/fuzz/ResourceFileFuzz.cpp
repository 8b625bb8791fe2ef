// The runtime's readers of light profiles (IES LM-63) and measured BSDFs: one file of the
// kind VORNIK_FUZZ_RESOURCE names, read as a module's resource is. Every damage gives an
// error text; nothing may crash, read out of bounds or allocate without bound.
#include "platform/mdl_runtime/src/resources/IesFile.h"
#include "platform/mdl_runtime/src/resources/MbsdfFile.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
#if VORNIK_FUZZ_RESOURCE_IES
    mdlrt::IesData profile;
    mdlrt::parseIes(bytes, profile);
#else
    mdlrt::MbsdfData measurement;
    mdlrt::parseMbsdf(bytes, measurement);
#endif
    return 0;
}
