#include "linker/output/PiecePool.h"

#include "linker/output/OutputBuffer.h"
#include "linker/output/PieceWriter.h"

namespace Dyx::Linker::Detail {

PiecePool::PiecePool(uint64_t firstBlock)
{
    m_blocks.reserve(8);
    m_blocks.push_back(Block{std::make_unique<Piece[]>(firstBlock), firstBlock, 0});
}

Piece& PiecePool::allocate(uint64_t alignment)
{
    if (m_blocks.back().used == m_blocks.back().capacity) {
        const uint64_t capacity = m_blocks.back().capacity * 2;
        m_blocks.push_back(Block{std::make_unique<Piece[]>(capacity), capacity, 0});
    }
    Piece& piece = m_blocks.back().pieces[m_blocks.back().used++];
    piece.alignment = alignment;
    return piece;
}

uint64_t PiecePool::count() const
{
    uint64_t n = 0;
    for (const Block& block : m_blocks)
        n += block.used;
    return n;
}

void PiecePool::layout(PieceWriter& writer)
{
    Piece& root = *writer.piece();
    // A piece that refers back to the root gets offset 0; the root is never copied into itself.
    root.placed = 0;
    uint64_t estimate = 0;
    for (auto block = m_blocks.rbegin(); block != m_blocks.rend(); ++block) {
        for (uint64_t i = 0; i < block->used; ++i) {
            const Piece& piece = block->pieces[i];
            if (&piece == &root || (piece.canonical != nullptr && piece.canonical != &piece))
                continue;
            estimate += ((piece.length + 3) & ~uint64_t(3)) + piece.alignment - 4;
        }
    }
    writer.reserve(estimate);
    root.placeChildren(writer);

    // Patch through the root's bytes; every slot lies inside what the writer wrote.
    uint8_t* bytes = root.store->bytes() + root.start;
    auto& refs = root.refs;
    for (size_t i = 0; i < refs.size();) {
        if (refs[i].kind != PieceRef::PieceKind) {
            ++i;
            continue;
        }
        if (refs[i].offset + 4 > writer.position())
            throw PieceOverrun("piece reference slot outside the laid-out buffer");
        const uint64_t placed = reinterpret_cast<const Piece*>(refs[i].value)->placed;
        for (int b = 0; b < 4; ++b)
            bytes[refs[i].offset + b] = uint8_t(placed >> (8 * b));
        refs[i] = refs.back();
        refs.pop_back();
    }
}

} // namespace Dyx::Linker::Detail
