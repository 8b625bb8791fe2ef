#pragma once
// Compiled functions written as GLSL dynamic-code blobs, in the Vulkan or the OpenGL form.

#include "linker/dyncl/shaders/ShaderTarget.h"

#include <cstdint>
#include <stdexcept>

namespace Dyx::Linker::Detail {
class PieceWriter;
}

namespace Dyx::Linker::Detail::DynCl {

class CompileUnit;

// A function the GLSL form cannot express (a store to engine memory other than the output and
// the function's own variables).
class GlslUnsupported : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes the compiled function (target.mode 1: the Vulkan form, 0: the OpenGL form) of the unit (its operations after the shader register
// allocation) as a GLSL dynamic-code blob at the writer's position: the header words, the
// fragment shader text with its digest, the slot map and one word per sampler. Finishes
// the unit's slot table first; afterwards the constant entries of the function are dropped
// (the text holds their values) and the register pool is emptied. registerCount is the
// number of registers the code uses (variables are numbered after them); usageFlags are the
// compiler's (0x40: the random seed is read).
void writeGlslBlob(const ShaderTarget& target, CompileUnit& unit, uint32_t registerCount, uint32_t usageFlags,
                   PieceWriter& out);

} // namespace Dyx::Linker::Detail::DynCl
