#pragma once
// Every piece of a link in blocks that never move, laid out depth first with references patched.

#include "linker/output/Piece.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Dyx::Linker::Detail {

class PieceWriter;

// Every piece of a link, allocated in blocks of doubling size; pieces never move.
class PiecePool
{
public:
    explicit PiecePool(uint64_t firstBlock = 64);

    Piece& allocate(uint64_t alignment);
    uint64_t count() const;

    // The writer is open on the root piece, the first region of a fresh store. Appends
    // every piece the root reaches, depth first, and patches every kind 1 reference; the
    // references of other kinds stay in the root with linked-buffer offsets.
    void layout(PieceWriter& writer);

private:
    struct Block
    {
        std::unique_ptr<Piece[]> pieces;
        uint64_t capacity = 0;
        uint64_t used = 0;
    };
    std::vector<Block> m_blocks;
};

} // namespace Dyx::Linker::Detail
