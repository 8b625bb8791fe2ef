// The version record of a test back end, set by the build: FAKE_MAJOR, FAKE_MINOR,
// FAKE_PATCH, FAKE_API_VERSION and FAKE_LOAD_STATUS.
#define QUELM_ENGINE_EXPORT __attribute__((visibility("default")))
#include "quelm/QuelmEngineApi.h"

extern "C" QuelmStatus quelmGetCurrentVersionImpl(QuelmVersion_* version, uint32_t)
{
    *version = QuelmVersion_{};
    version->engineId = QuelmEngineID_Sse2Cpu;
    version->name = "Fake test engine";
    version->major = FAKE_MAJOR;
    version->minor = FAKE_MINOR;
    version->patch = FAKE_PATCH;
    version->suffix = "";
    version->extraText = "";
    version->loadStatus = FAKE_LOAD_STATUS;
    version->apiVersion = FAKE_API_VERSION;
    version->platformLevel = QUELM_PLATFORM_LEVEL;
    return QuelmStatus_Ok;
}
