/*
 * Walks the nodes in index order, replaces equal pieces by the first one met and redirects node
 * references to the node that stays. A set of hashed pieces finds the duplicates, and the index
 * map carries each decision on to later nodes. References therefore have to point to lower node
 * indices, whose map entries are already final.
 */
#include "linker/passes/PieceSharing.h"

#include "linker/passes/PassContext.h"

namespace Dyx::Linker::Detail {

namespace {

constexpr int32_t SharingNodeReferenceKind = 2;

} // namespace

bool PieceSharing::EntryEqual::operator()(const Entry& a, const Entry& b) const
{
    return a.hash == b.hash && a.piece->equals(*b.piece);
}

PieceSharing::PieceSharing(uint32_t option)
    : m_shareReferences((option & 1) != 0)
    , m_mergeNodes((option & 2) != 0)
{
    m_pieces.max_load_factor(1.0f);
    m_pieces.reserve(8);
}

Piece* PieceSharing::canonical(Piece& piece)
{
    // A piece that was resolved before is not walked again.
    if (piece.canonical)
        return piece.canonical;
    // The references change before the piece is hashed and compared, so two pieces that differ
    // only in which duplicate they refer to can still match.
    for (PieceRef& ref : piece.refs) {
        if (ref.kind == PieceRef::PieceKind && m_shareReferences)
            ref.value = reinterpret_cast<uint64_t>(canonical(*reinterpret_cast<Piece*>(ref.value)));
        else if (ref.kind == SharingNodeReferenceKind && m_mergeNodes && ref.value < m_indexMap.size())
            ref.value = m_indexMap[ref.value];
    }
    const auto [it, inserted] = m_pieces.insert(Entry{&piece, piece.hash()});
    piece.canonical = inserted ? &piece : it->piece;
    return piece.canonical;
}

void PieceSharing::run(PassContext& context)
{
    m_pieces.clear();
    m_indexMap.clear();
    if (!m_shareReferences && !m_mergeNodes)
        return;
    std::vector<NodeEntry>& nodes = context.nodes;
    if (m_mergeNodes)
        m_indexMap.assign(nodes.size(), 0);
    bool merged = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        NodeEntry& node = nodes[i];
        if (!node.record)
            continue;
        Piece* record = canonical(*node.record);
        if (m_shareReferences && node.functionRef.word == 0xFFFFFFFF && node.functionRef.piece)
            node.functionRef.piece = canonical(*node.functionRef.piece);
        if (m_mergeNodes) {
            m_indexMap[i] = uint32_t(i);
            if (record != node.record && record->index < m_indexMap.size()) {
                // If nodes 3 and 7 have equal records, entry 7 becomes 3, and a later node
                // depending on 7 then depends on 3.
                m_indexMap[i] = record->index;
                merged = true;
            }
            for (uint32_t& dependency : node.dependencies) {
                if (dependency < m_indexMap.size())
                    dependency = m_indexMap[dependency];
            }
            // This must precede the switch to the shared record, or node 7 would overwrite the
            // index of node 3's piece.
            node.record->index = uint32_t(i);
        }
        node.record = record;
    }
    if (!merged)
        m_indexMap.clear();
}

} // namespace Dyx::Linker::Detail
