#pragma once
// Mesa's software Vulkan device as the device tests use it. Every test program starts with the
// Vulkan loader pointed at no driver; a test that needs the device points it here itself.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <dlfcn.h>

namespace VornikTest {

inline constexpr const char* lavapipeDriverFile = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// The two variables the loader reads for its driver list (old and new name); read when the
// loader first looks for drivers, so set them before anything opens it.
inline constexpr const char* vulkanDriverVariables[] = {"VK_ICD_FILENAMES", "VK_DRIVER_FILES"};

// The loader unloads a driver with every instance it destroys. Lavapipe keeps process-wide
// allocations that only its own globals reach: once it is unloaded, the leak checker of the
// sanitizer build reports them at exit, under no module name that a suppression could match.
// The driver the file names is therefore opened once more and never unloaded.
inline void keepVulkanDriverLoaded(const char* driverFile)
{
    std::ifstream file(driverFile);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto key = text.find("\"library_path\"");
    const auto colon = key == std::string::npos ? key : text.find(':', key);
    const auto open = colon == std::string::npos ? colon : text.find('"', colon);
    const auto close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close != std::string::npos)
        ::dlopen(text.substr(open + 1, close - open - 1).c_str(), RTLD_NOW | RTLD_NODELETE);
}

inline void useVulkanDriver(const char* driverFile)
{
    for (const char* variable : vulkanDriverVariables)
        ::setenv(variable, driverFile, 1);
    keepVulkanDriverLoaded(driverFile);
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
