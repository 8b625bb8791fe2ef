#pragma once
// The target of the shader backends: engine platform and the backend's mode flag.

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

// Target of the shader backends: the engine platform the blob is made for and the
// backend's mode flag (GLSL: 1 for the Vulkan and Metal form, 0 for OpenGL 3).
struct ShaderTarget {
    uint32_t platform = 0;
    uint32_t mode = 0;
};

} // namespace Dyx::Linker::Detail::DynCl
