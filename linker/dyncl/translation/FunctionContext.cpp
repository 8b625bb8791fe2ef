/*
 * Gives the translation of one node its access to shared link state: nodes, inputs, parameter
 * counters and the function table. Construction opens the node's record and clears a dependency
 * list that lives in the pass, so contexts built on one pass share their scratch lists. setInputs
 * has to run before inputNode or samplerSlot, since it supplies the list and sizes the slot table.
 * For function reuse, describeBlock measures packed bytes, toFunctionRun copies them, describeSeed
 * puts them in a key, and findOrAddFunction looks that key up.
 */
#include "linker/dyncl/translation/FunctionContext.h"

#include "linker/core/LinkFailure.h"
#include "linker/passes/PassContext.h"
#include "package/io/assembly/AssemblyReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr uint32_t FunctionBlockUidType = 2;

uint16_t functionContextReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// The parameter block's counters are 16-bit: a slot past them would make the engine's
// block too small for the code that writes it.
uint16_t functionContextSlotEnd(uint64_t slot)
{
    // The end is one past the slot, so slot 65534 is the last accepted (end 65535) and 65535
    // throws.
    if (slot + 1 > 0xFFFF)
        throw LinkFailure(LinkIncomplete, "Linker: parameter slot " + std::to_string(slot) +
                                              " lies beyond the 65535 words of the parameter block");
    return uint16_t(slot + 1);
}

uint32_t functionContextReadU32(const uint8_t* p)
{
    uint32_t v;
    // memcpy allows any alignment; the value is read in host byte order.
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

FunctionContext::FunctionContext(uint32_t graphBase, uint32_t index, PassContext& passContext,
                                 const Dyx::Vuv::UnpackedData& assemblyData, const Dyx::Vuv::AssemblyDefinition& graphView,
                                 VariableTable& variableTable, uint32_t version)
    : entry(&passContext.nodes.at(graphBase + index))
    , scratch(&passContext.nodeScratch)
    , data(&assemblyData)
    , formatVersion(version)
    , dependencies(&passContext.nodeScratch.dependencies)
    , pass(&passContext)
    , variables(&variableTable)
    , base(graphBase)
    , nodeIndex(index)
    , view(&graphView)
{
    Piece& record = passContext.pieces.allocate(4);
    writer.open(record, passContext.mainStore);
    entry->record = &record;
    dependencies->clear();
}

Piece& FunctionContext::allocatePiece(uint64_t alignment)
{
    return pass->pieces.allocate(alignment);
}

NodeEntry& FunctionContext::graphNode(uint32_t localIndex)
{
    return pass->nodes.at(base + localIndex);
}

void FunctionContext::setInputs(const uint32_t* list, uint32_t count)
{
    inputs = list;
    inputCount = count;
    // -1 marks a position without a slot; assign also discards the slots of an earlier input list.
    scratch->samplerSlots.assign(count, -1);
    scratch->samplerOrder.clear();
}

NodeEntry& FunctionContext::inputNode(uint32_t position)
{
    if (position >= inputCount)
        throw std::out_of_range("invalid vector subscript");
    return graphNode(inputs[position]);
}

uint32_t FunctionContext::samplerSlot(uint32_t position)
{
    int32_t& slot = scratch->samplerSlots.at(position);
    // Asking for positions 2, 0, 2 yields slots 0, 1, 0, and samplerOrder becomes {2, 0}.
    if (slot == -1) {
        slot = int32_t(scratch->samplerOrder.size());
        scratch->samplerOrder.push_back(position);
    }
    return uint32_t(slot);
}

uint32_t FunctionContext::remapUid(uint32_t uid) const
{
    auto it = view->inputRenames.find(uid);
    return it == view->inputRenames.end() ? uid : it->second;
}

const uint32_t* FunctionContext::findBoundInputAndRecordUse(uint32_t uid)
{
    InputEntry* input = pass->findInput(uid);
    // An unbound input gives null just like a missing one, and in neither case is a user recorded.
    if (!input || !(input->flags & InputEntry::Bound))
        return nullptr;
    if (input->row >= 0)
        input->users.push_back(globalIndex());
    return input->value.data();
}

bool FunctionContext::recordInputUse(uint32_t uid)
{
    InputEntry* input = pass->findInput(uid);
    if (!input)
        return false;
    // Only the last user is compared, which drops repeats made in a row while this node is the
    // latest one recorded.
    if (input->users.empty() || input->users.back() != globalIndex())
        input->users.push_back(globalIndex());
    return true;
}

void FunctionContext::raiseCounter(uint32_t counter, uint32_t value)
{
    ParameterCounters& c = pass->counters;
    uint16_t* const counters[5] = {&c.class0Words, &c.class1Words, &c.class2Words, &c.class3Words, &c.class1Base};
    // The index is checked before the array is read, so 5 or more throws. The counter only grows:
    // value 7 lifts it to 8 and leaves a 12 alone.
    uint16_t& target = *counters[counter < 5 ? counter : throw std::out_of_range("invalid parameter counter")];
    target = std::max<uint16_t>(target, functionContextSlotEnd(value));
}

uint16_t FunctionContext::addBinding(FunctionUses& uses, uint32_t value, uint16_t slot)
{
    // The sum is taken in 64 bits so that it cannot wrap before the range check. With class1Base
    // 10, slot 3 gives end 14 and returns 13, while the recorded access keeps the graph-local 3.
    const uint16_t end = functionContextSlotEnd(uint64_t(slot) + pass->counters.class1Base);
    uses.variableAccesses.push_back(VariableAccess{value, slot});
    pass->counters.class1Words = std::max(pass->counters.class1Words, end);
    return uint16_t(end - 1);
}

bool FunctionContext::describeBlock(const uint8_t* block, BlockSpan& span) const
{
    span = BlockSpan{block, 0, false};
    const uint8_t* begin = data->data;
    const uint8_t* end = begin + data->size;
    // The two bytes of the parameter count must lie inside the data before they are read.
    if (!block || block < begin || end - block < 2)
        return false;
    const uint16_t count = functionContextReadU16(block);
    const uint8_t* p = block + 2;
    const bool anyRenamed = !view->inputRenames.empty();
    for (uint32_t i = 0; i < count; ++i) {
        if (end - p < 2)
            return false;
        const uint16_t descriptor = functionContextReadU16(p);
        // The top six bits hold the length in 16-bit words less one, descriptor included. For
        // 0x0802 they are 2, so the parameter takes 6 bytes, and its low six bits give type 2.
        const uint64_t length = (uint64_t(descriptor >> 10) + 1) * 2;
        if (uint64_t(end - p) < length)
            return false;
        if (anyRenamed && (descriptor & 0x3F) == FunctionBlockUidType) {
            // The uid sits at the first 4-byte aligned address after the descriptor.
            const uint8_t* at = p + 2;
            at += (4 - (reinterpret_cast<std::uintptr_t>(at) & 3)) & 3;
            if (at + 4 <= p + length && view->inputRenames.count(functionContextReadU32(at)))
                span.remapped = true;
        }
        p += length;
    }
    span.length = uint32_t(p - block);
    return true;
}

FunctionRun toFunctionRun(const BlockSpan& span, uint32_t word)
{
    FunctionRun run;
    run.bytes.assign(span.bytes, span.bytes + span.length);
    run.word = word;
    run.remapped = span.remapped;
    return run;
}

bool FunctionContext::describeSeed(FunctionKey& key) const
{
    BlockSpan seed;
    // Without a seed function the span stays empty and describeSeed still succeeds.
    if (seedFunction && !describeBlock(seedFunction, seed))
        return false;
    key.seed = toFunctionRun(seed, seedValue);
    key.seedPending = seedPending;
    key.inputs.assign(inputs, inputs + (inputs ? inputCount : 0));
    key.graph = pass->graphCounter;
    return true;
}

std::pair<FunctionEntry*, bool> FunctionContext::findOrAddFunction(FunctionKey&& key)
{
    // An existing entry is left untouched; the flag tells the caller whether the entry still has
    // to be filled.
    auto [it, created] = pass->functionTable.try_emplace(std::move(key));
    return {&it->second, created};
}

} // namespace Dyx::Linker::Detail::DynCl
