#pragma once
// Equal pieces stored once before layout, and nodes with equal records merged.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace Dyx::Linker::Detail {

class PassContext;
struct Piece;

// Stores equal pieces once before layout. Option bit 0 shares the pieces that pieces and
// function references refer to; bit 1 merges nodes whose record pieces are equal and
// renumbers the node references and dependencies to the node that stays.
class PieceSharing
{
public:
    explicit PieceSharing(uint32_t option);

    // Runs over the node entries in order; does nothing when both option bits are clear.
    void run(PassContext& context);
    // The canonical piece of piece, its references canonicalised first (equal subtrees
    // collapse from the leaves up).
    Piece* canonical(Piece& piece);
    // Node index to the node that stays for it; empty when no node was merged.
    const std::vector<uint32_t>& indexMap() const { return m_indexMap; }

private:
    struct Entry
    {
        Piece* piece;
        uint64_t hash;
    };
    struct EntryHash
    {
        std::size_t operator()(const Entry& entry) const { return std::size_t(entry.hash); }
    };
    struct EntryEqual
    {
        bool operator()(const Entry& a, const Entry& b) const;
    };

    std::unordered_set<Entry, EntryHash, EntryEqual> m_pieces;
    bool m_shareReferences;
    bool m_mergeNodes;
    std::vector<uint32_t> m_indexMap;
};

} // namespace Dyx::Linker::Detail
