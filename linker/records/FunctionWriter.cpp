/*
 * Turns function blocks and constants into references that node records can hold, sharing one
 * result between equal functions. A lookup key is made of the code, the kind and the node's seed;
 * on a miss the function is written as native code or as a program, depending on the settings. The
 * seed lives in the node's context and is used up by the first function resolved, so the order in
 * which a node resolves its functions matters. Uses of a function are recorded for each node that
 * refers to it, also when the code itself is shared.
 */
#include "linker/records/FunctionWriter.h"

#include "linker/core/LinkFailure.h"
#include "linker/core/LinkSettings.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/output/PieceWriter.h"
#include "linker/passes/PassContext.h"
#include "linker/programs/FunctionContextLinkView.h"
#include "linker/programs/FunctionProgramWriter.h"
#include "linker/records/NativeFunctionCompiler.h"
#include "linker/records/NodeWriter.h"
#include "linker/records/ParamCursor.h"
#include "package/io/assembly/AssemblyReader.h"
#include "package/io/assembly/ParameterBlockReader.h"

#include <bit>

namespace Dyx::Linker::Detail {

// Decides which seed call goes in front of a function and whether it adds to the seed handed in.
// With seedValue 5 and seedPending set, an ordinary node gets constant 5 with inherit true, while
// a tree node gets constant 5 with inherit false. A seed function takes precedence over the value.
// With neither seed nor pending flag the plan stays at its defaults.
SeedPlan planSeed(uint32_t seedValue, const uint8_t* seedFunction, bool seedPending, uint32_t kind)
{
    // A node's own seed adds to the one the engine hands it. An FX-map tree node's seed adds
    // to its parent's where the node inherits it, and replaces it (a 0 too) where it does not.
    const bool treeNode = kind > ProcessorFunction;
    SeedPlan plan;
    if (seedValue != 0 || seedFunction) {
        plan.call = seedFunction ? SeedPlan::Function : SeedPlan::Constant;
        plan.value = seedValue;
        plan.function = seedFunction;
        plan.inherit = !treeNode || !seedPending;
    } else if (seedPending) {
        plan.call = SeedPlan::Constant;
        plan.inherit = !treeNode;
    }
    return plan;
}

// Also rejects a block without rows, so callers can use the entries without checking for an empty
// list.
void readFunctionBlock(const ParamCursor& block, Dyx::Vuv::ParameterBlockReader& reader)
{
    if (!reader.read(block.pointer(), block.remaining()))
        block.fail("the function at offset " + std::to_string(block.offset()) + " runs past the data block");
    if (reader.entries().empty())
        block.fail("the function at offset " + std::to_string(block.offset()) + " has no rows");
}

FunctionWriter::FunctionWriter(DynCl::FunctionContext& context)
    : m_context(context)
{
}

// Stays true until a function has taken the seed, which lets a node find out at its end whether
// one is left over.
bool FunctionWriter::seedWaiting() const
{
    return m_context.seedValue != 0 || m_context.seedFunction || m_context.seedPending;
}

// All three parts go together; one left behind would seed the node's next function as well.
void FunctionWriter::clearSeed()
{
    m_context.seedValue = 0;
    m_context.seedFunction = nullptr;
    m_context.seedPending = false;
}

// The word 0xFFFFFFFF means that the function lives in a piece and is referred to by it; any other
// word is written as it stands. Both callers in the node writer reserve four bytes for this.
void FunctionWriter::put(PieceWriter& out, const FunctionPieceRef& function)
{
    if (function.word == 0xFFFFFFFF)
        out.putPieceRef(*function.piece);
    else
        out.put32(function.word);
}

FunctionPieceRef FunctionWriter::resolve(const ParamCursor& where, uint32_t functionOffset, uint32_t kind)
{
    const ParamCursor block = where.at(functionOffset);
    DynCl::BlockSpan span;
    if (!m_context.describeBlock(block.pointer(), span))
        block.fail("the function at offset " + std::to_string(functionOffset) + " runs past the data block");
    FunctionKey key;
    // The seed has to enter the key now, because writing the function clears it from the context.
    if (!m_context.describeSeed(key))
        block.fail("the node's seed function runs past the data block");
    // The kind selects the compilers' purpose (random generator, integer outputs) and the
    // seed rule: one block written for two kinds is two functions.
    key.code = DynCl::toFunctionRun(span, kind);

    Dyx::Vuv::ParameterBlockReader function;
    readFunctionBlock(block, function);
    if (function.hasKind51Or52()) {
        // Evaluated afresh at every use: never shared.
        DynCl::FunctionUses uses;
        // Bypasses the lookup, so the uses go into a local object and are recorded here instead of
        // in finishLookup.
        const FunctionPieceRef result = write(where, function, kind, uses);
        m_context.recordFunctionUses(uses);
        return result;
    }
    return finishLookup(where, std::move(key), &function, 0.0f, kind);
}

FunctionPieceRef FunctionWriter::resolveConstant(float value, uint32_t kind)
{
    // There is no block to point at, so this cursor starts at offset 0 of the node's data. It
    // locates error messages and gives writeProgram a base for finding the seed function.
    const ParamCursor where(*m_context.data, 0, m_context.globalIndex(), m_context.entry->header & 0xFF);
    FunctionKey key;
    if (!m_context.describeSeed(key))
        where.fail("the node's seed function runs past the data block");
    // The constant's four bytes and a marker byte: a packed block is always an even number
    // of bytes long, so no block has the key of a constant.
    const uint32_t constantBits = std::bit_cast<uint32_t>(value);
    key.code.bytes.assign(reinterpret_cast<const uint8_t*>(&constantBits),
                          reinterpret_cast<const uint8_t*>(&constantBits) + 4);
    key.code.bytes.push_back(0xC0);
    key.code.word = kind;
    return finishLookup(where, std::move(key), nullptr, value, kind);
}

// Finds or writes the function for key. A null function means that constant is to be written, as a
// block with a single appended row.
FunctionPieceRef FunctionWriter::finishLookup(const ParamCursor& where, FunctionKey&& key,
                                              const Dyx::Vuv::ParameterBlockReader* function, float constant, uint32_t kind)
{
    auto [entry, isNew] = m_context.findOrAddFunction(std::move(key));
    // An entry without a piece is written again even if the key was found. Its uses are reset
    // first, so nothing from an earlier attempt stays in the list.
    if (isNew || !entry->result.piece) {
        entry->uses = {};
        if (function) {
            entry->result = write(where, *function, kind, entry->uses);
        } else {
            Dyx::Vuv::ParameterBlockReader constantFunction;
            constantFunction.appendConstant(constant);
            entry->result = write(where, constantFunction, kind, entry->uses);
        }
    } else {
        // The seed is part of the key: the function written before carries it already.
        clearSeed();
    }
    // Done on a hit as well: a second node sharing the function writes no code, but still has to
    // register the inputs and slots that the code uses.
    m_context.recordFunctionUses(entry->uses);
    return entry->result;
}

FunctionPieceRef FunctionWriter::write(const ParamCursor& where, const Dyx::Vuv::ParameterBlockReader& function,
                                       uint32_t kind, DynCl::FunctionUses& uses)
{
    if (m_context.pass->settings->codeGenEnabled() == 1)
        return compileNative(where, function, kind, uses);
    return writeProgram(where, function, kind, uses);
}

FunctionPieceRef FunctionWriter::compileNative(const ParamCursor& where, const Dyx::Vuv::ParameterBlockReader& function,
                                               uint32_t kind, DynCl::FunctionUses& uses)
{
    NativeFunctionCompiler compiler(m_context, uses);
    // The seed is planned and applied before it is cleared, and cleared before the body is
    // compiled.
    compiler.applySeed(where, planSeed(m_context.seedValue, m_context.seedFunction, m_context.seedPending, kind));
    clearSeed();
    compiler.compileFunction(function, kind, 0);
    return compiler.emitCode();
}

// Puts the seed call, if there is one, and then the function into one new piece, using the same
// program writer for both.
FunctionPieceRef FunctionWriter::writeProgram(const ParamCursor& where, const Dyx::Vuv::ParameterBlockReader& function,
                                              uint32_t kind, DynCl::FunctionUses& uses)
{
    Piece& piece = m_context.allocatePiece(4);
    PieceWriter out;
    out.open(piece, m_context.pass->mainStore);
    FunctionContextLinkView link(m_context, uses);
    FunctionProgramWriter program(link);
    const SeedPlan seed = planSeed(m_context.seedValue, m_context.seedFunction, m_context.seedPending, kind);
    if (seed.call == SeedPlan::Function) {
        Dyx::Vuv::ParameterBlockReader seedFunction;
        // The plan holds a pointer, while the cursor wants an offset, so the start of the data
        // block is subtracted.
        readFunctionBlock(where.at(uint32_t(seed.function - m_context.data->data)), seedFunction);
        if (!program.writeFunction(out, seedFunction.entries(), true, seed.inherit))
            where.fail("the seed function cannot be written as a program: " + program.error());
    } else if (seed.call == SeedPlan::Constant) {
        program.writeConstantSeed(out, seed.value, seed.inherit);
    }
    // Cleared only now, since the plan was made from these fields; from here on the piece carries
    // the seed.
    clearSeed();
    if (!program.writeFunction(out, function.entries(), false, false))
        where.fail("a function cannot be written as a program: " + program.error());
    out.close();
    return FunctionPieceRef{&piece, 0xFFFFFFFF};
}

// Returns a pointer into the data block instead of a copy, so the list is valid only as long as
// that data; this is also why misaligned lists are refused.
const uint32_t* readInputIndices(ParamCursor& cursor, uint32_t count, const DynCl::FunctionContext& context)
{
    const uint8_t* bytes = cursor.bytes(uint64_t(4) * count);
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t) != 0)
        cursor.fail("the input list at offset " + std::to_string(cursor.offset()) + " is not 4-byte aligned");
    const uint32_t* indices = reinterpret_cast<const uint32_t*>(bytes);
    // Indices count from the graph's first node: with 50 nodes in the pass and a base of 40, 0 to
    // 9 are valid. NoInputNode is accepted here and refused only if a function samples that input.
    const uint64_t graphNodes = context.pass->nodes.size() - context.base;
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= graphNodes && indices[i] != NoInputNode)
            cursor.fail("input " + std::to_string(i) + " names node " + std::to_string(indices[i]) + " of " +
                        std::to_string(graphNodes));
    return indices;
}

// Writes a count and one reference per sampled input, in sampler order. Returns false and writes
// nothing if no function sampled an input, so the caller can leave its flag unset.
bool writeSampledInputs(NodeWriter& node, const ParamCursor& where)
{
    DynCl::FunctionContext& context = node.context();
    const std::vector<uint32_t>& order = context.scratch->samplerOrder;
    if (order.empty())
        return false;
    // Checks the whole list before the first word is written.
    for (uint32_t position : order) {
        if (position >= context.inputCount)
            where.fail("a function samples input " + std::to_string(position) + " of " +
                       std::to_string(context.inputCount));
        if (context.inputs[position] == NoInputNode)
            where.fail("a function samples input " + std::to_string(position) + ", which is not connected");
    }
    // One word for the count and one for each reference: three samplers take 16 bytes.
    node.writer().reserve(4 + 4 * uint64_t(order.size()));
    node.writer().put32(uint32_t(order.size()));
    for (uint32_t position : order)
        node.writeNodeReferenceTo(context.inputs[position]);
    return true;
}

} // namespace Dyx::Linker::Detail
