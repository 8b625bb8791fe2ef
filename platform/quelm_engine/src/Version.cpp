/*
 * Builds the engine's version record and decides which caller API versions it serves. The same
 * check feeds loadStatus, so an unsupported caller still gets a fully filled record.
 */
#include "platform/quelm_engine/src/Version.h"

namespace Vornik::QuelmCpu {

namespace {

// 8.5.0: at least the 8.4.3 the program asks of a back end it finds by identifier.
constexpr uint32_t versionMajor = 8;
constexpr uint32_t versionMinor = 5;
constexpr uint32_t versionPatch = 0;

} // namespace

bool isSupportedApiVersion(uint32_t apiVersion)
{
    // The upper 16 bits must match exactly; the lower 16 may even exceed the header's own,
    // provided the whole value reaches the minimum.
    return (apiVersion >> 16) == (QUELM_API_VERSION >> 16) && apiVersion >= QUELM_MIN_API_VERSION;
}

void fillVersion(QuelmVersion_& version, uint32_t apiVersion)
{
    version = QuelmVersion_{};
    version.engineId = QuelmEngineID_Sse2Cpu;
    version.name = "Vornik CPU engine";
    version.major = versionMajor;
    version.minor = versionMinor;
    version.patch = versionPatch;
    version.suffix = "vornik";
    version.extraText = "The Vornik project's own CPU engine back end for x86-64 (SSE2), written for this "
                        "program; it is not a vendor engine.";
    // One byte per part below the engine id: 8.5.0 gives 0x080500 in the low 24 bits.
    version.hexCode = (QuelmEngineID_Sse2Cpu << 24) | (versionMajor << 16) | (versionMinor << 8) | versionPatch;
    version.loadStatus = isSupportedApiVersion(apiVersion) ? QuelmStatus_Ok : QuelmStatus_UnsupportedApiVersion;
    version.apiVersion = QUELM_API_VERSION;
    version.platformLevel = QUELM_PLATFORM_LEVEL;
}

} // namespace Vornik::QuelmCpu
