#pragma once

// One pass context with eight node entries, and the translation of a node whose parameter
// data is given word by word.

#include "linker/api/LinkerRecords.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/passes/PassContext.h"
#include "linker/records/NodeWriter.h"
#include "package/io/assembly/AssemblyReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace RecordTest {

namespace Detail = Dyx::Linker::Detail;

// Extra data (curves, texts, keys, pixels) starts at this byte offset of the data block.
constexpr uint32_t ExtraOffset = 256;
constexpr uint32_t NodeUnderTest = 4;

constexpr uint32_t recordHeader(uint32_t kind, uint32_t size, uint32_t flagsA, uint32_t flagsB)
{
    return kind | size << 8 | flagsA << 16 | flagsB << 24;
}

struct Translated
{
    std::vector<uint32_t> words;
    Detail::Piece* piece = nullptr;
    Detail::NodeEntry* entry = nullptr;
    std::vector<uint32_t> dependencies;
    uint32_t seedValue = 0;

    // "kind@offset" per reference, with the value for node and input references.
    std::string refs() const
    {
        std::ostringstream text;
        for (const Detail::PieceRef& ref : piece->refs) {
            text << (text.tellp() > 0 ? " " : "") << ref.kind << "@" << ref.offset;
            if (ref.kind != Detail::PieceRef::PieceKind)
                text << "=" << ref.value;
        }
        return text.str();
    }
    // The piece a kind 1 reference at offset names.
    Detail::Piece* target(uint64_t offset) const
    {
        for (const Detail::PieceRef& ref : piece->refs) {
            if (ref.kind == Detail::PieceRef::PieceKind && ref.offset == offset)
                return reinterpret_cast<Detail::Piece*>(ref.value);
        }
        return nullptr;
    }
};

class RecordHarness
{
public:
    explicit RecordHarness(uint32_t platform = 0x13)
        : settings(platform, options.data(), nullptr)
        , pass(settings, values)
    {
        pass.nodes.resize(8);
        for (uint32_t i = 0; i < 8; ++i)
            pass.nodes[i].globalIndex = i;
    }

    // The node's header is word 0 of a fresh data block, its parameters follow; extra
    // words sit at ExtraOffset. blockBytes cuts the block short.
    Translated translate(uint32_t header, const std::vector<uint32_t>& params, const std::vector<uint32_t>& extra = {},
                         uint32_t version = 9, uint64_t blockBytes = ~uint64_t(0), uint32_t node = NodeUnderTest)
    {
        std::vector<uint32_t>& block = blocks.emplace_back(ExtraOffset / 4 + extra.size());
        block[0] = header;
        std::copy(params.begin(), params.end(), block.begin() + 1);
        std::copy(extra.begin(), extra.end(), block.begin() + ExtraOffset / 4);
        Dyx::Vuv::UnpackedData& data = unpacked.emplace_back();
        data.data = reinterpret_cast<const uint8_t*>(block.data());
        data.size = std::min<uint64_t>(block.size() * 4, blockBytes);
        return translateAt(data, 0, header, version, node);
    }

    Translated translateAt(const Dyx::Vuv::UnpackedData& data, uint32_t offset, uint32_t header, uint32_t version,
                           uint32_t node)
    {
        pass.nodes[node].header = header;
        Detail::DynCl::FunctionContext context(0, node, pass, data, view, variables, version);
        {
            Detail::NodeWriter writer(context);
            writer.translate(data.data + offset + 4, statistics);
            writer.finish();
        }
        context.writer.close();
        Translated result;
        result.seedValue = context.seedValue;
        result.entry = &pass.nodes[node];
        result.piece = result.entry->record;
        result.words.resize(result.piece->length / 4);
        std::memcpy(result.words.data(), result.piece->data(), result.words.size() * 4);
        result.dependencies = pass.nodeScratch.dependencies;
        return result;
    }

    int32_t statistic(Detail::LinkStatistic counter) const { return statistics.counters[counter]; }

    std::array<uint64_t, 5> options{0, 255, 0, 255, 0x10000};
    Detail::LinkSettings settings;
    Detail::InputValueTable values;
    Detail::PassContext pass;
    Dyx::Vuv::AssemblyDefinition view;
    Detail::VariableTable variables;
    Dyx::Linker::Api::LinkStatistics statistics{};
    std::deque<std::vector<uint32_t>> blocks;
    std::deque<Dyx::Vuv::UnpackedData> unpacked;
};

// The bytes a piece holds, or produces through its filler.
inline std::vector<uint8_t> pieceBytes(Detail::Piece& piece)
{
    if (!piece.filler)
        return std::vector<uint8_t>(piece.data(), piece.data() + piece.length);
    Detail::ByteBuffer backing;
    Detail::OutputBuffer store(backing);
    Detail::Piece scratch;
    Detail::PieceWriter writer;
    writer.open(scratch, store);
    piece.filler->fill(writer);
    const uint64_t n = writer.position();
    writer.close();
    return std::vector<uint8_t>(scratch.data(), scratch.data() + n);
}

} // namespace RecordTest
