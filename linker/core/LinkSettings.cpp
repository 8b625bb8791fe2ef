#include "linker/core/LinkSettings.h"

#include "image/CpuFeatures.h"
#include "quelm/QuelmEngineApi.h"

namespace Dyx::Linker::Detail {

LinkSettings::LinkSettings(uint32_t platform, const uint64_t* options, Callbacks* callbacks)
    : m_platform(platform)
    , m_options(options)
    , m_callbacks(callbacks)
{
    deriveCodeGeneration(uint32_t(Zelk::Maths::getCpuFeatureFlags()));
}

void LinkSettings::deriveCodeGeneration(uint32_t cpuFeatures)
{
    const uint32_t word = option(4);
    if (word == ProgramsOnly || m_platform == QuelmEngineID_NeonMobile) {
        m_codeGenEnabled = 0;
        m_codeGenLevel = 0;
        return;
    }
    m_codeGenEnabled = 1;
    m_codeGenLevel = word;
    if (isArm64Target(*this)) {
        m_codeGenLevel = 1;
        return;
    }
    // A word of only the mode bits, the SSE4.1 bit and the programs bit is taken as given.
    if ((word & ~uint32_t(0x1103)) == 0)
        return;
    m_codeGenLevel = 3;
    if (cpuFeatures & Zelk::Maths::CPU_SSE41)
        m_codeGenLevel |= Sse41Level;
}

bool isGpuTarget(const LinkSettings& settings)
{
    switch (settings.platform()) {
    case QuelmEngineID_SoftwareCpu:
    case QuelmEngineID_Sse2Cpu:
    case QuelmEngineID_NeonDesktop:
    case QuelmEngineID_NeonMobile:
        return false;
    default:
        return true;
    }
}

bool isOpenGlTarget(const LinkSettings& settings)
{
    return settings.platform() == QuelmEngineID_OpenGL3X64 || settings.platform() == QuelmEngineID_OpenGL3Arm64;
}

bool isArm64Target(const LinkSettings& settings)
{
    switch (settings.platform()) {
    case QuelmEngineID_VulkanInternalArm64:
    case QuelmEngineID_MetalArm64:
    case QuelmEngineID_MetalInternalArm64:
    case QuelmEngineID_D3D11Arm64:
    case QuelmEngineID_OpenGL3Arm64:
    case QuelmEngineID_NeonDesktop:
    case QuelmEngineID_VulkanArm64:
        return true;
    default:
        return false;
    }
}

} // namespace Dyx::Linker::Detail
