#pragma once
// Pixel processor functions compiled into Direct3D 10/11 shader blobs in pieces of their own.

#include "linker/passes/FunctionTable.h"

#include <cstdint>

namespace Dyx::Linker::Detail {

class ParamCursor;
struct Piece;

namespace DynCl {
class FunctionContext;
}

// The pixel processor function at the data-block offset as a Direct3D 10/11 pixel shader
// blob (header, DXBC container, slot map) in a piece of its own; the node is recorded as a
// user of the inputs the function reads. Damaged data ends the link naming the node.
Piece& compileD3D1xBlob(DynCl::FunctionContext& context, const ParamCursor& where, uint32_t functionOffset);

// The same function as a GLSL blob (vulkan: the Vulkan form, else the OpenGL 3 form), followed
// in its piece by the 4-byte reference to the function's native code or program.
Piece& compileGlslBlob(DynCl::FunctionContext& context, const ParamCursor& where, uint32_t functionOffset, bool vulkan,
                       const FunctionPieceRef& function);

} // namespace Dyx::Linker::Detail
