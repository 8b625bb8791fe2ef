/*
 * Builds function rows by hand, has FunctionProgramWriter turn them into a program of 32-bit
 * words, and runs that program in the interpreter. Control goes from Rows through writeProgram,
 * which hands the writer a FakeLink, to runProgram, which calls linkSlots to fill in slot operands
 * before verifying and running. FakeLink holds the answers a test wants the writer to get and
 * records what the writer asked for, so it can be inspected after writing. Slot numbers are word
 * indexes into one block shared by inputs, bindings and both variable classes.
 */
#pragma once
// Function rows built by hand, a fake link for the program writer, and the linking and
// running of the written programs by the function-program interpreter.

#include "linker/output/ByteBuffer.h"
#include "linker/output/OutputBuffer.h"
#include "linker/output/Piece.h"
#include "linker/output/PieceWriter.h"
#include "linker/programs/FunctionProgramWriter.h"
#include "linker/programs/ProgramLinkView.h"
#include "platform/quelm_engine/program/FunctionProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail::ProgramTests {

// Value type codes of function rows.
enum : uint32_t { Bool = 1, IntWord = 2, Float1 = 4, Float2 = 5, Float3 = 6, Float4 = 7, Int1 = 8, Int2 = 9, Int3 = 10, Int4 = 11 };

// A function block row by row; add returns the new row's index.
struct Rows
{
    std::vector<Vuv::ParameterEntry> rows;

    // The returned index is what later rows put in their references, so a row has to be added
    // before the rows that use its index.
    int32_t add(uint32_t kind, uint32_t type, std::vector<int32_t> references = {}, std::array<uint32_t, 4> value = {})
    {
        Vuv::ParameterEntry row;
        row.kind = kind;
        row.valueType = type;
        row.value = value;
        row.references = std::move(references);
        rows.push_back(std::move(row));
        return int32_t(rows.size() - 1);
    }
    // One line per row: index, opcode, type, references and data word 0 (for failure messages).
    std::string describe() const
    {
        std::ostringstream out;
        for (size_t i = 0; i < rows.size(); ++i) {
            out << i << ": op " << rows[i].kind << " type " << rows[i].valueType << " refs";
            for (int32_t ref : rows[i].references)
                out << ' ' << ref;
            out << " data " << rows[i].value[0] << '\n';
        }
        return out.str();
    }
    // The float's bits go in data word 0 and the other three words stay zero: constant(1.0f)
    // stores 0x3F800000.
    int32_t constant(float x) { return add(0, Float1, {}, {std::bit_cast<uint32_t>(x)}); }
    int32_t input(uint32_t uid, uint32_t type) { return add(2, type, {}, {uid}); }
};

using Vornik::QuelmCpu::FunctionProgram;
using Vornik::QuelmCpu::ProgramEnvironment;
using Vornik::QuelmCpu::ProgramResult;
using Vornik::QuelmCpu::SampledTexture;

inline uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
inline float floatOf(uint32_t w) { return std::bit_cast<float>(w); }
// The token takes the low 16 bits and the operand the high 16, so slotWord(5, 3) is 0x00030005. A
// token above 0xFFFF would spill into the operand.
inline uint32_t slotWord(uint32_t token, uint32_t operand = 0) { return token | operand << 16; }

// The slot block the tests link programs against: inputs first, then bindings, class-2
// slots and class-3 slots (variables and temporaries). Variables of all classes number their
// words from one counter, so each class gets 160 words: with fewer, a class-2 word above the
// region's end would land on a class-3 word (the random state, a loop counter).
constexpr uint32_t BindingBase = 16, Class2Base = 176, Class3Base = 336, SlotCount = 512;
// Class 3 gets as many words as class 2: 336 + 160 = 496, which leaves 16 of the 512 slots spare.
static_assert(Class3Base + (Class3Base - Class2Base) <= SlotCount);

// Tests fill renamed, bound, samplerFlags_, unboundSamplers and bindingShift before writing; the
// other containers collect the writer's calls.
class FakeLink final : public ProgramLinkView
{
public:
    uint32_t remapUid(uint32_t uid) override
    {
        const auto it = renamed.find(uid);
        return it == renamed.end() ? uid : it->second;
    }
    // The pointer leads into the map's own entry, so it stays valid until that entry is erased.
    // Null means the uid has no bound value.
    const uint32_t* findBoundInputAndRecordUse(uint32_t uid) override
    {
        const auto it = bound.find(uid);
        return it == bound.end() ? nullptr : it->second.data();
    }
    void appendUsedInput(uint32_t uid) override
    {
        // Only repeats in a row are dropped: uids 5, 5, 7, 5 are kept as 5, 7, 5.
        if (used.empty() || used.back() != uid)
            used.push_back(uid);
    }
    // Records the slot as passed but returns it shifted. With bindingShift 4, slot 2 is recorded
    // as 2 and returned as 6, which shows whether the program uses the returned slot.
    uint16_t addBinding(uint32_t value, uint16_t slot) override
    {
        bindings.emplace_back(value, slot);
        return uint16_t(slot + bindingShift);
    }
    // Each counter holds one past the highest slot raised so far: slots 3 and then 1 leave it at
    // 4.
    void raiseCounter(uint32_t counter, uint32_t slot) override { counters.at(counter) = std::max(counters.at(counter), slot + 1); }
    uint32_t samplerCount() const override { return uint32_t(samplerFlags_.size()); }
    bool samplerBound(uint32_t index) const override { return !unboundSamplers.contains(index); }
    uint8_t samplerFlags(uint32_t index) const override { return samplerFlags_.at(index); }
    // Slots are handed out in order of first request, so indexes 5, 2, 5 give 0, 1, 0.
    uint32_t samplerSlot(uint32_t index) override
    {
        const auto it = std::find(samplerOrder.begin(), samplerOrder.end(), index);
        if (it != samplerOrder.end())
            return uint32_t(it - samplerOrder.begin());
        samplerOrder.push_back(index);
        return uint32_t(samplerOrder.size() - 1);
    }

    std::map<uint32_t, uint32_t> renamed;
    std::map<uint32_t, std::array<uint32_t, 4>> bound;
    std::vector<uint32_t> used;
    std::vector<std::pair<uint32_t, uint16_t>> bindings;
    uint16_t bindingShift = 0;
    std::array<uint32_t, 5> counters{};
    std::vector<uint8_t> samplerFlags_;
    std::set<uint32_t> unboundSamplers;
    std::vector<uint32_t> samplerOrder;
};

struct Written
{
    bool ok = false;
    std::string error;
    std::vector<uint32_t> words;
    std::vector<PieceRef> refs;
};

// The optional seed function goes into the same piece ahead of main. Words and references are
// copied out even when writing fails, so callers check ok before using them.
inline Written writeProgram(FakeLink& link, const std::vector<Vuv::ParameterEntry>& main,
                     const std::vector<Vuv::ParameterEntry>* seed = nullptr, bool seedPending = false)
{
    ByteBuffer backing;
    OutputBuffer store(backing);
    Piece piece;
    PieceWriter out;
    out.open(piece, store);
    FunctionProgramWriter writer(link);
    Written result;
    result.ok = true;
    if (seed)
        result.ok = writer.writeFunction(out, *seed, true, seedPending);
    // The short circuit skips main once the seed function has failed, so error is read with no
    // further write in between.
    result.ok = result.ok && writer.writeFunction(out, main, false, false);
    result.error = writer.error();
    out.close();
    result.words.resize(out.position() / 4);
    std::memcpy(result.words.data(), store.bytes() + piece.start, result.words.size() * 4);
    result.refs.assign(piece.refs.begin(), piece.refs.end());
    return result;
}

// Completes the slot operands as the link does; input uids get slots in order of first use.
inline std::vector<uint32_t> linkSlots(const Written& written, std::map<uint32_t, uint32_t>& inputSlots)
{
    std::vector<uint32_t> words = written.words;
    for (const PieceRef& ref : written.refs) {
        // An operand is the high half of a little-endian word, so its byte offset is 4 * index +
        // 2: offset 10 names word 2.
        EXPECT_EQ(ref.offset % 4, 2u);
        uint32_t& word = words.at(ref.offset / 4);
        uint32_t operand = word >> 16;
        switch (ref.kind) {
        case 3:
            // Each new uid takes four slots: 0, 4, 8, 12. A fifth would start at 16, which is
            // BindingBase, so a program can use four inputs at most.
            if (!inputSlots.contains(uint32_t(ref.value)))
                inputSlots.emplace(uint32_t(ref.value), uint32_t(inputSlots.size() * 4));
            // Inputs add to the operand already written, where the other kinds replace it. An
            // operand of 2 on the input at slot 4 becomes 6; a kind 5 value of 3 becomes 176 + 3 =
            // 179.
            operand += inputSlots.at(uint32_t(ref.value));
            break;
        case 4: operand = BindingBase + uint32_t(ref.value); break;
        case 5: operand = Class2Base + uint32_t(ref.value); break;
        case 6: operand = Class3Base + uint32_t(ref.value); break;
        default: ADD_FAILURE() << "reference kind " << ref.kind << " left in the piece"; break;
        }
        word = (word & 0xFFFFu) | operand << 16;
    }
    return words;
}

struct Ran
{
    bool ok = false;
    std::string error;
    ProgramResult result;
    std::vector<uint32_t> slots;
};

struct RunInput
{
    std::map<uint32_t, std::array<uint32_t, 4>> inputs;  // by uid
    std::map<uint32_t, uint32_t> slots;                   // slot -> word, before the run
    std::vector<SampledTexture> samplers;
    uint32_t seed = 0;
};

inline Ran runProgram(const Written& written, const RunInput& input = {})
{
    Ran ran;
    std::map<uint32_t, uint32_t> inputSlots;
    // Supplied inputs get their slots first, in ascending uid order. A uid that only the program
    // names gets the next free slots and reads zeros.
    for (const auto& [uid, words] : input.inputs)
        inputSlots.emplace(uid, uint32_t(inputSlots.size() * 4));
    const std::vector<uint32_t> words = linkSlots(written, inputSlots);
    ran.slots.assign(SlotCount, 0);
    for (const auto& [uid, values] : input.inputs)
        std::copy(values.begin(), values.end(), ran.slots.begin() + inputSlots.at(uid));
    // Applied after the inputs, so a word given here by slot number wins over an input word in the
    // same place.
    for (const auto& [slot, word] : input.slots)
        ran.slots.at(slot) = word;
    // When verification fails, ok stays false and slots keep the words set above.
    const auto program = FunctionProgram::verify(words, ran.error);
    if (!program)
        return ran;
    ProgramEnvironment env{ran.slots, input.samplers, input.seed, 0};
    ran.ok = program->run(env, ran.result, ran.error);
    return ran;
}

// Prints each word as token:operand and leaves out a zero operand, so 0x00030005 reads 5:3 and
// 0x00000005 reads 5.
inline std::string wordsText(const std::vector<uint32_t>& words)
{
    std::ostringstream out;
    for (uint32_t w : words) {
        out << (w & 0xFFFF);
        if (w >> 16)
            out << ':' << (w >> 16);
        out << ' ';
    }
    return out.str();
}

inline std::vector<float> floatsOf(const std::vector<uint32_t>& words)
{
    std::vector<float> out;
    for (uint32_t w : words)
        out.push_back(floatOf(w));
    return out;
}

// Lanes without a value stay zero. The list may hold four values at most, as the index is not
// checked.
inline std::array<uint32_t, 4> floatWords(std::initializer_list<float> values)
{
    std::array<uint32_t, 4> out{};
    size_t i = 0;
    for (float f : values)
        out[i++] = bitsOf(f);
    return out;
}

// Negative values keep their two's complement bits, so -1 becomes 0xFFFFFFFF; the limit of four
// values holds here too.
inline std::array<uint32_t, 4> intWords(std::initializer_list<int32_t> values)
{
    std::array<uint32_t, 4> out{};
    size_t i = 0;
    for (int32_t v : values)
        out[i++] = uint32_t(v);
    return out;
}


} // namespace Dyx::Linker::Detail::ProgramTests
