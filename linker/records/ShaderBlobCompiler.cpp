/*
 * Compiles one function from a node's parameter data into a shader blob held in a piece of its
 * own. Both entry points run the same template, which reads the function block, compiles it,
 * writes the code into a new piece and then records the function's uses in the node's context.
 * They differ in backend, target mode and trailer, and each turns its backend's "unsupported"
 * exception into a LinkFailure that names the node.
 */
#include "linker/records/ShaderBlobCompiler.h"

#include "linker/core/LinkFailure.h"
#include "linker/core/LinkSettings.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/shaders/DxbcEmitter.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/dyncl/shaders/GlslEmitter.h"
#include "linker/output/PieceWriter.h"
#include "linker/passes/PassContext.h"
#include "linker/records/FunctionWriter.h"
#include "linker/records/ParamCursor.h"
#include "package/io/assembly/ParameterBlockReader.h"

namespace Dyx::Linker::Detail {

namespace {

// A null trailer makes the piece end with the generated code.
template <class Backend>
Piece& compileShaderBlob(DynCl::FunctionContext& context, const ParamCursor& where, uint32_t functionOffset,
                         uint32_t mode, const FunctionPieceRef* trailer)
{
    PassContext& pass = *context.pass;
    Dyx::Vuv::ParameterBlockReader function;
    readFunctionBlock(where.at(functionOffset), function);
    DynCl::FunctionUses uses;
    const DynCl::ShaderTarget target{pass.settings->platform(), mode};
    DynCl::Compiler<Backend> compiler(pass.compileUnit, DynCl::ContextPair{&uses, &context}, 1, target);
    // Runs before the piece is allocated, so a function refused at this step leaves no blob piece
    // behind.
    compiler.compileFunction(function, ProcessorFunction, 0);
    Piece& piece = context.allocatePiece(4);
    PieceWriter out;
    out.open(piece, pass.mainStore);
    compiler.generateCode(out);
    if (trailer) {
        out.reserve(4);
        FunctionWriter::put(out, *trailer);
    }
    out.close();
    // The compiler holds a pointer to uses, so the record is handed over only after the code has
    // been generated.
    context.recordFunctionUses(uses);
    return piece;
}

} // namespace

Piece& compileD3D1xBlob(DynCl::FunctionContext& context, const ParamCursor& where, uint32_t functionOffset)
{
    try {
        return compileShaderBlob<DynCl::BackendD3D1x>(context, where, functionOffset, 0, nullptr);
    } catch (const DynCl::DxbcUnsupported& unsupported) {
        // The low byte of the header is the kind: a header of 0x0312 is reported as kind 18.
        throw LinkFailure(LinkIncomplete, "Linker: node " + std::to_string(context.globalIndex()) + " (kind " +
                                              std::to_string(context.entry->header & 0xFF) + "): " + unsupported.what());
    }
}

Piece& compileGlslBlob(DynCl::FunctionContext& context, const ParamCursor& where, uint32_t functionOffset, bool vulkan,
                       const FunctionPieceRef& function)
{
    try {
        return compileShaderBlob<DynCl::BackendGLSL>(context, where, functionOffset, vulkan ? 1 : 0, &function);
    } catch (const DynCl::GlslUnsupported& unsupported) {
        throw LinkFailure(LinkIncomplete, "Linker: node " + std::to_string(context.globalIndex()) + " (kind " +
                                              std::to_string(context.entry->header & 0xFF) + "): " + unsupported.what());
    }
}

} // namespace Dyx::Linker::Detail
