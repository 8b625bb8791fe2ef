#pragma once
// Mesa's software Vulkan device as the device tests use it. Every test program starts with the
// Vulkan loader pointed at no driver; a test that needs the device points it here itself.
#include <cstdlib>

namespace VornikTest {

inline constexpr const char* lavapipeDriverFile = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// The two variables the loader reads for its driver list (old and new name); read when the
// loader first looks for drivers, so set them before anything opens it.
inline constexpr const char* vulkanDriverVariables[] = {"VK_ICD_FILENAMES", "VK_DRIVER_FILES"};

inline void useVulkanDriver(const char* driverFile)
{
    for (const char* variable : vulkanDriverVariables)
        ::setenv(variable, driverFile, 1);
}

// The lines the device helper logs under an adapter's first line, in order, without values.
inline constexpr const char* adapterDetailPrefixes[] = {
    "\t\tVendor: ", "\t\tDevice type: ", "\t\tGraphics queue count: ", "\t\tCompute queue count: ",
    "\t\tCopy queue count: ", "\t\tDriver type: ", "\t\tDriver name: ", "\t\tDriver info: ", "\t\tray pipeline: ",
    "\t\tray queries: ", "\t\tconservative rasterization: ", "\t\tgeometry shader: ", "\t\ttessellation shader: ",
    "\t\tmesh shader: ", "\t\ttask shader: ", "\t\tsparse texture 2D: ", "\t\tsparse texture 3D: ",
    "\t\ttransformFeedback: ", "\t\ttexture usage transient: ", "\t\traytracing max recursion depth: ",
    "\t\tNimbrel raytracing: ", "\t\tNimbrel rasterizer: ", "\t\tNimbrel ray traced shadows: ",
    "\t\tNimbrel denoising: ", "\t\tNimbrel displacement: "};

} // namespace VornikTest
