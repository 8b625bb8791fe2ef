#include "rendering/engine/EnginePlatforms.h"

#include "quelm/QuelmEngineApi.h"

namespace Dyx::Engine::DynLoad {

const EnginePlatform* enginePlatformTable()
{
    static const EnginePlatform table[] = {
        {QuelmEngineID_SoftwareCpu, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_Sse2Cpu, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_NeonDesktop, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_NeonMobile, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_D3D11X64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_D3D11Arm64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_OpenGL3X64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_OpenGL3Arm64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_VulkanX64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_VulkanArm64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_VulkanInternalX64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_VulkanInternalArm64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_MetalX64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_MetalArm64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_MetalInternalX64, QUELM_PLATFORM_LEVEL},
        {QuelmEngineID_MetalInternalArm64, QUELM_PLATFORM_LEVEL},
        {0, 0},
    };
    return table;
}

bool isKnownEnginePlatform(uint32_t engineId, uint32_t level)
{
    // A row with the right id but another level does not end the scan.
    for (const EnginePlatform* row = enginePlatformTable(); row->engineId != 0; ++row) {
        if (row->engineId == engineId && row->level == level)
            return true;
    }
    return false;
}

} // namespace Dyx::Engine::DynLoad
