#pragma once

// What the function runtime and processor tests share: linked graphs holding hand-written
// native code or function programs, parameter blocks, and an x86-64 writer.
#include "tests/platform/quelm_engine/LinkedBufferBuilder.h"

#include "platform/quelm_engine/src/LinkedGraph.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <cstdlib>
#include <vector>

namespace QuelmEngineTest::FunctionSupport {

// The engine's names the graphs and runs here are made of.
using Vornik::QuelmCpu::EngineError;
using Vornik::QuelmCpu::engineError;
using Vornik::QuelmCpu::FunctionRuntime;
using Vornik::QuelmCpu::LinkedGraph;
using Vornik::QuelmCpu::NodeImage;
using Vornik::QuelmCpu::NodeRenderContext;
using Vornik::QuelmCpu::ParameterRecord;
using Vornik::QuelmCpu::parseLinkedGraph;
using Vornik::QuelmCpu::QuelmHandle;
using Vornik::QuelmCpu::StorageFormat;
using Vornik::QuelmCpu::Value4;

inline uint32_t bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// A record word of four bytes, low byte first, and of two u16 halves, low half first.
inline uint32_t word(uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0)
{
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

inline uint32_t halves(uint16_t low, uint16_t high)
{
    return uint32_t(low) | uint32_t(high) << 16;
}

// Hand-assembled x86-64 for the argument registers of a mode: record A in rdi (mode 1) or
// rcx (mode 3), record B in rsi or rdx. Only rax and xmm0 are touched, volatile in both.
class CodeWriter {
public:
    explicit CodeWriter(uint32_t mode) : a_(mode == 3 ? 1 : 7), b_(mode == 3 ? 2 : 6) {}

    // rax = slot base ([B + 8]).
    CodeWriter& slotBase() { return put({0x48, 0x8B, uint8_t(0x40 | b_), 0x08}); }
    // rax = [rax + d] (64-bit load).
    CodeWriter& loadPointer(uint8_t d) { return put({0x48, 0x8B, 0x40, d}); }
    // xmm0 = 32-bit word at [rax + d], [B + d] or [A + d].
    CodeWriter& fromRax(uint8_t d) { return put({0xF3, 0x0F, 0x10, 0x40, d}); }
    CodeWriter& fromB(uint8_t d) { return put({0xF3, 0x0F, 0x10, uint8_t(0x40 | b_), d}); }
    CodeWriter& fromA(uint8_t d) { return put({0xF3, 0x0F, 0x10, uint8_t(0x40 | a_), d}); }
    // 32-bit word at [B + d] or [rax + d] = xmm0.
    CodeWriter& toB(uint8_t d) { return put({0xF3, 0x0F, 0x11, uint8_t(0x40 | b_), d}); }
    CodeWriter& toRax(uint8_t d) { return put({0xF3, 0x0F, 0x11, 0x40, d}); }
    // Output word i = xmm0.
    CodeWriter& toOutput(uint8_t i) { return toB(uint8_t(32 + 4 * i)); }
    CodeWriter& ret()
    {
        put({0xC3});
        while (bytes.size() % 16 != 0)
            bytes.push_back(0);
        return *this;
    }

    std::vector<uint8_t> bytes;

private:
    CodeWriter& put(std::initializer_list<uint8_t> b)
    {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    uint8_t a_;
    uint8_t b_;
};

struct BuiltGraph {
    LinkedGraph graph;
    EngineError error;
};

inline std::unique_ptr<BuiltGraph> parse(const LinkedBufferPlan& plan)
{
    const BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
    auto built = std::make_unique<BuiltGraph>();
    built->error = parseLinkedGraph(buffer.bytes.data(), buffer.bytes.size(), built->graph);
    return built;
}

// A block of the graph's parameter words, 16-byte aligned, or one word off that grid.
struct Block {
    explicit Block(const LinkedGraph& graph, bool misaligned = false)
        : storage(graph.parameterWords() + 8, 0), words(storage.data() + (misaligned ? 1 : 0))
    {
        while (reinterpret_cast<uintptr_t>(words) % 16 != (misaligned ? 4u : 0u))
            ++words;
    }
    std::vector<uint32_t> storage;
    uint32_t* words;
};

inline std::unique_ptr<BuiltGraph> parse(const BuiltLinkedBuffer& buffer)
{
    auto built = std::make_unique<BuiltGraph>();
    built->error = parseLinkedGraph(buffer.bytes.data(), buffer.bytes.size(), built->graph);
    return built;
}

// Words appended behind everything the header lays out, at a 16-byte boundary (a piece the
// records point at); returns their buffer offset.
inline uint32_t appendWords(BuiltLinkedBuffer& buffer, const std::vector<uint32_t>& words)
{
    while (buffer.bytes.size() % 16 != 0)
        buffer.bytes.push_back(0);
    const auto offset = static_cast<uint32_t>(buffer.bytes.size());
    buffer.bytes.resize(buffer.bytes.size() + 4 * words.size());
    std::memcpy(buffer.bytes.data() + offset, words.data(), 4 * words.size());
    return offset;
}

// Replaces node n's record by the given words (the 4 header bytes first).
inline void replaceRecord(BuiltLinkedBuffer& buffer, uint32_t node, const std::vector<uint32_t>& words)
{
    buffer.putU32(buffer.layout.nodeTable + 4 * node, appendWords(buffer, words));
}

// The 4 record header bytes as a word.
constexpr uint32_t recordHeader(uint8_t kind, uint8_t sizeByte, uint8_t flagsA, uint8_t flagsB)
{
    return uint32_t(kind) | uint32_t(sizeByte) << 8 | uint32_t(flagsA) << 16 | uint32_t(flagsB) << 24;
}

// A buffer linked without native code (16 parameter words after class 0) holding one
// program; its offset comes back.
struct ProgramGraph {
    std::unique_ptr<BuiltGraph> built;
    uint32_t offset = 0;
};

inline LinkedBufferPlan programPlan()
{
    LinkedBufferPlan plan;
    plan.target = QUELM_TARGET_WORD(0, 0);
    plan.nodes = {NodePlan{12, 0x22, {}}};
    plan.parameterWordsLog2 = 4;
    return plan;
}

inline ProgramGraph programGraph(const std::vector<uint32_t>& words)
{
    BuiltLinkedBuffer buffer = buildLinkedBuffer(programPlan());
    ProgramGraph out;
    out.offset = appendWords(buffer, words);
    out.built = parse(buffer);
    return out;
}

constexpr uint32_t slotToken(uint32_t token, uint32_t operand)
{
    return token | operand << 16;
}

// A render context over one processor node: inputs by node number, the master block, and
// what the node delivers.
class ProcessorContext final : public NodeRenderContext {
public:
    ProcessorContext(FunctionRuntime& runtime, std::vector<uint32_t>& master, uint32_t w, uint32_t h)
        : runtime_(runtime), master_(master), width_(w), height_(h)
    {
    }

    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    const NodeImage* inputImage(uint32_t node) override
    {
        const auto found = inputs.find(node);
        return found == inputs.end() ? nullptr : found->second;
    }
    const Value4* inputValue(uint32_t) override { return nullptr; }
    Value4 evaluate(const ParameterRecord&, const Value4& defaultValue) override { return defaultValue; }
    NodeImage* createOutput(StorageFormat format, EngineError& error) override
    {
        output = NodeImage::create(width_, height_, format);
        if (!output)
            error = engineError(QuelmStatus_OutOfMemory, "no memory");
        return output ? &*output : nullptr;
    }
    NodeImage* viewOutput(StorageFormat format, const uint8_t* pixels) override
    {
        output = NodeImage::view(width_, height_, format, pixels);
        return output ? &*output : nullptr;
    }
    void setValue(const std::array<uint32_t, 4>& words) override { value = words; }
    FunctionRuntime& functions() override { return runtime_; }
    QuelmHandle& handle() override
    {
        ADD_FAILURE() << "processors reach no handle";
        std::abort();
    }
    uint32_t* parameterBlock() override { return master_.data(); }
    bool stopRequested() const override { return false; }

    std::map<uint32_t, const NodeImage*> inputs;
    std::optional<NodeImage> output;
    std::optional<std::array<uint32_t, 4>> value;

private:
    FunctionRuntime& runtime_;
    std::vector<uint32_t>& master_;
    uint32_t width_;
    uint32_t height_;
};

} // namespace QuelmEngineTest::FunctionSupport
