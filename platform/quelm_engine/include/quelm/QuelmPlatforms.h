/*
 * The engine platform table: one row per engine platform the graph linker links for.
 * The linker publishes it through its C interface and the program's back-end binding
 * accepts an engine only when a row carries its platform id and level, so both read
 * this one table.
 */
#ifndef QUELM_PLATFORMS_H
#define QUELM_PLATFORMS_H

#include "quelm/QuelmEngineApi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QuelmPlatformRow_ {
    QuelmEngineIDEnum id;
    const char* shortName;
    const char* label;
    uint32_t level; /* linked buffer format version */
    uint32_t cpu;   /* 1: a CPU engine, 0: a GPU engine */
} QuelmPlatformRow;

/* In the linker's order; the row with id 0 ends the table. */
static const QuelmPlatformRow quelmPlatformRows[] = {
    {QuelmEngineID_OpenGL3Arm64, "ogl3_arm64", "OpenGL3 (arm64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_OpenGL3X64, "ogl3_x64", "OpenGL3 (x64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_D3D11Arm64, "d3d11_arm64", "Direct3D 11 (arm64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_D3D11X64, "d3d11_x64", "Direct3D 11 (x64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_SoftwareCpu, "stdc", "Pure Software CPU engine", QUELM_PLATFORM_LEVEL, 1},
    {QuelmEngineID_Sse2Cpu, "sse2", "SSE2 (minimum) CPU engine", QUELM_PLATFORM_LEVEL, 1},
    {QuelmEngineID_NeonMobile, "neon_m", "NEON CPU engine for mobile targets (iOS, Android)", QUELM_PLATFORM_LEVEL, 1},
    {QuelmEngineID_NeonDesktop, "neon_d", "NEON CPU engine for desktop machines (Win/Mac/Linux)", QUELM_PLATFORM_LEVEL, 1},
    {QuelmEngineID_VulkanArm64, "vk_arm64", "Vulkan backend (arm64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_VulkanX64, "vk_x64", "Vulkan backend (x64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_VulkanInternalArm64, "int_vk_arm64", "Vulkan backend / Internal API (arm64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_VulkanInternalX64, "int_vk_x64", "Vulkan backend / Internal API (x64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_MetalArm64, "mtl_arm64", "Metal backend (arm64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_MetalX64, "mtl_x64", "Metal backend (x64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_MetalInternalArm64, "int_mtl_arm64", "Metal backend / Internal API (arm64)", QUELM_PLATFORM_LEVEL, 0},
    {QuelmEngineID_MetalInternalX64, "int_mtl_x64", "Metal backend / Internal API (x64)", QUELM_PLATFORM_LEVEL, 0},
    {0, 0, 0, 0, 0},
};

#ifdef __cplusplus
}
#endif

#endif
