/*
 * Fills the version record and folds into its loadStatus whether this process can execute
 * generated code. The two-argument fillVersion runs or reuses the self-test and passes its answer
 * to the three-argument one, which does all the writing and can be given either answer directly.
 */
#include "platform/quelm_engine/src/VersionRecord.h"

#include "platform/quelm_engine/src/native/ExecutablePages.h"

#include <string>

namespace Vornik::QuelmCpu {

namespace {

// loadStatus of a process that cannot run native code.
constexpr uint32_t loadStatusNoExecutableMemory = 1;

// 8.5.0: at least the 8.4.3 the program asks of a back end it finds by identifier.
constexpr uint32_t versionMajor = 8;
constexpr uint32_t versionMinor = 5;
constexpr uint32_t versionPatch = 0;

} // namespace

bool isSupportedApiVersion(uint32_t apiVersion)
{
    return (apiVersion >> 16) == (QUELM_API_VERSION >> 16) && apiVersion >= QUELM_MIN_API_VERSION;
}

bool executableMemoryWorks()
{
    // Initialisation of a function-local static runs once even when several threads arrive
    // together; later calls only read the stored answer.
    static const bool works = [] {
        // 0xC3 is the x86 near return, so the one-byte function comes straight back without
        // touching registers or data.
        const uint8_t ret = 0xC3;
        ExecutablePages page;
        std::string error;
        // A refused load ends the test before the call below, which would otherwise jump to code
        // that is not there.
        if (!page.load(&ret, 1, error))
            return false;
        reinterpret_cast<void (*)()>(const_cast<uint8_t*>(page.code()))();
        return true;
    }();
    return works;
}

void fillVersion(QuelmVersion_& version, uint32_t apiVersion)
{
    fillVersion(version, apiVersion, executableMemoryWorks());
}

void fillVersion(QuelmVersion_& version, uint32_t apiVersion, bool nativeCodeRuns)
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
    version.hexCode = (QuelmEngineID_Sse2Cpu << 24) | (versionMajor << 16) | (versionMinor << 8) | versionPatch;
    // The self-test outranks the version check: without native code, even a supported API version
    // reports 1.
    version.loadStatus = !nativeCodeRuns                        ? loadStatusNoExecutableMemory
                         : isSupportedApiVersion(apiVersion) ? uint32_t(QuelmStatus_Ok)
                                                             : uint32_t(QuelmStatus_UnsupportedApiVersion);
    version.apiVersion = QUELM_API_VERSION;
    version.platformLevel = QUELM_PLATFORM_LEVEL;
}

} // namespace Vornik::QuelmCpu
