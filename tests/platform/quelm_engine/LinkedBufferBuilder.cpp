#include "tests/platform/quelm_engine/LinkedBufferBuilder.h"

#include <cstring>

namespace QuelmEngineTest {

namespace {

class Writer {
public:
    std::vector<uint8_t> bytes;

    std::size_t position() const { return bytes.size(); }
    template <class T>
    std::size_t put(T value)
    {
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &value, sizeof(T));
        return at;
    }
    void putBytes(const void* data, std::size_t size)
    {
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
    }
    std::size_t align(std::size_t alignment)
    {
        bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, 0);
        return bytes.size();
    }
    void patch(std::size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, sizeof value); }
};

} // namespace

void BuiltLinkedBuffer::putU16(std::size_t offset, uint16_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void BuiltLinkedBuffer::putU32(std::size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

uint32_t BuiltLinkedBuffer::u32(std::size_t offset) const
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void appendU8(std::vector<uint8_t>& bytes, uint8_t value)
{
    bytes.push_back(value);
}

void appendU16(std::vector<uint8_t>& bytes, uint16_t value)
{
    for (std::size_t i = 0; i < sizeof value; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i))); // little-endian
}

void appendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (std::size_t i = 0; i < sizeof value; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i))); // little-endian
}

void appendF32(std::vector<uint8_t>& bytes, float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    appendU32(bytes, word);
}

BuiltLinkedBuffer buildLinkedBuffer(const LinkedBufferPlan& plan)
{
    Writer w;
    LinkedLayout layout;
    w.put<uint16_t>(QUELM_LINKED_MAGIC(plan.platform));
    w.put<uint16_t>(static_cast<uint16_t>(plan.outputs.size()));
    layout.outputTable = w.position();
    for (const OutputPlan& output : plan.outputs) {
        w.put(output.uid);
        w.put(output.format);
        w.put(output.flags);
        w.put(output.kind);
        w.put(output.node);
    }
    w.put<uint32_t>(static_cast<uint32_t>(plan.nodes.size()));
    layout.nodeTable = w.position();
    for (std::size_t i = 0; i < plan.nodes.size(); ++i)
        w.put<uint32_t>(0);
    layout.target = w.put(plan.target);
    layout.inputBlockSize = w.put<uint32_t>(static_cast<uint32_t>(plan.inputBlock.size() * 4));
    w.put<uint32_t>(0);
    layout.codeSize = w.put<uint32_t>(static_cast<uint32_t>(plan.code.size()));
    w.put<uint32_t>(0);
    layout.poolSize = w.put<uint32_t>(static_cast<uint32_t>(plan.pool.size() * 4));
    w.put<uint32_t>(0);
    layout.tailCount = w.put<uint32_t>(static_cast<uint32_t>(plan.tail.size()));
    w.put<uint32_t>(0); // tail offset table
    w.put<uint32_t>(0); // tail start
    uint32_t dependencyCount = 0;
    for (const NodePlan& node : plan.nodes)
        dependencyCount += static_cast<uint32_t>(node.dependencies.size());
    w.put(dependencyCount);
    layout.dependencyList = w.position();
    for (const NodePlan& node : plan.nodes)
        for (uint32_t dependency : node.dependencies)
            w.put(dependency);
    layout.nodeInfo = w.position();
    for (const NodePlan& node : plan.nodes)
        w.put<uint32_t>(static_cast<uint32_t>(node.dependencies.size()));
    layout.parameterWordsLog2 = w.put(plan.parameterWordsLog2);
    w.put<uint8_t>(0);
    w.put<uint16_t>(static_cast<uint16_t>(plan.inputs.size()));
    layout.inputTable = w.position();
    for (const InputPlan& input : plan.inputs) {
        const uint32_t users = input.manyUsers ? QUELM_MANY_USERS : static_cast<uint32_t>(input.users.size());
        w.put<uint16_t>(static_cast<uint16_t>(users | (input.type << 12)));
        w.put(input.slot);
        w.put(input.uid);
        if (!input.manyUsers)
            for (uint32_t user : input.users)
                w.put(user);
    }
    layout.headerEnd = w.position();

    for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
        const NodePlan& node = plan.nodes[i];
        const uint32_t at = static_cast<uint32_t>(w.align(4));
        layout.nodeRecords.push_back(at);
        w.put<uint8_t>(node.kind);
        w.put<uint8_t>(node.sizeByte);
        w.put<uint8_t>(node.flagsA);
        w.put<uint8_t>(node.flagsB);
        if (node.body.empty())
            w.put<uint32_t>(0);
        else
            w.putBytes(node.body.data(), node.body.size());
        w.patch(layout.nodeTable + 4 * i, at);
    }
    for (const std::vector<uint8_t>& piece : plan.pieces) {
        layout.pieces.push_back(w.align(4));
        w.putBytes(piece.data(), piece.size());
    }
    for (const PieceSlot& slot : plan.pieceSlots)
        w.patch(layout.nodeRecords[slot.node] + 4 + slot.bodyOffset, static_cast<uint32_t>(layout.pieces[slot.piece]));
    const auto placePiece = [&](std::size_t sizeField, const void* data, std::size_t size, std::size_t alignment) {
        if (size == 0)
            return;
        w.patch(sizeField + 4, static_cast<uint32_t>(w.align(alignment)));
        w.putBytes(data, size);
    };
    placePiece(layout.inputBlockSize, plan.inputBlock.data(), plan.inputBlock.size() * 4, 16);
    placePiece(layout.codeSize, plan.code.data(), plan.code.size(), 16);
    placePiece(layout.poolSize, plan.pool.data(), plan.pool.size() * 4, 16);
    if (!plan.tail.empty()) {
        w.patch(layout.tailCount + 4, static_cast<uint32_t>(w.align(8)));
        uint64_t offset = 0;
        for (const std::vector<uint8_t>& piece : plan.tail) {
            w.put(offset);
            offset += (piece.size() + 63) / 64 * 64;
        }
        const std::size_t tailStart = w.align(64);
        w.patch(layout.tailCount + 8, static_cast<uint32_t>(tailStart));
        for (const std::vector<uint8_t>& piece : plan.tail) {
            w.align(64);
            w.putBytes(piece.data(), piece.size());
        }
    }
    return BuiltLinkedBuffer{std::move(w.bytes), std::move(layout)};
}

LinkedBufferPlan samplePlan()
{
    LinkedBufferPlan plan;
    plan.nodes = {
        {13, 0x87, {}},  // colour uniform at its default colour, 256 x 128
        {21, 0x87, {0}}, // colour blur of node 0 (its node reference), default intensity
        {40, 0x00, {}, 0x00, 0x20}, // value processor of one component, its function at code offset 0
    };
    plan.outputs = {
        {0x10, 0x0001, 0, QuelmValueType_Image, 1},
        {0x20, 0x0000, 0, QuelmValueType_Float, 2},
        {0x30, 0x00C1, 0x80, QuelmValueType_Image, 0},
    };
    // Packed as the linker does: the float at word 0, the int2 at 2 (word 1 a hole),
    // the image at 4 and the text at 6; "$time" takes slot 0 and no words.
    plan.inputs = {
        {0x100, QuelmValueType_Float, 16, {1}},
        {0x101, QuelmValueType_Integer2, 18, {2}},
        {0x102, QuelmValueType_Image, 20, {1}},
        {0x103, QuelmValueType_Text, 22, {2}},
        {QUELM_TIME_INPUT_UID, QuelmValueType_Float, 0, {}, true},
    };
    plan.inputBlock = {0x3F800000u, 0xFFDDFFDDu, 7, 9, 0, 0, 0, 0};
    plan.parameterWordsLog2 = 3;
    plan.code.assign(32, 0xC3);
    plan.pool = {1, 2, 3, 4};
    plan.tail = {std::vector<uint8_t>(10, 0xAA), std::vector<uint8_t>(70, 0xBB)};
    return plan;
}

} // namespace QuelmEngineTest
