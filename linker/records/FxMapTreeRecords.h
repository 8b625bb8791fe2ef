#pragma once
// FX-map tree pieces: image indices renumbered and pattern extents for the engine.

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail {

struct Piece;

// Reference kind of an image-index byte in a tree-node record.
constexpr int32_t ImageIndexReference = 19;

// How the image indices of an FX-map tree are kept: 0 no image used, 1 constant indices
// only (only the inputs used are kept, renumbered), 2 a dynamic index (every input kept in
// its order), 3 more than 255 inputs (every input kept).
enum FxMapImageMode : uint32_t { NoImages = 0, ConstantImages = 1, DynamicImages = 2, ManyImages = 3 };

struct PatternExtent
{
    float x = 0.0f;
    float y = 0.0f;
};

// The extent of a pattern of size (w, h) rotated by r turns.
PatternExtent rotatedExtent(float w, float h, float turns);

// Rewrites the image-index bytes of root and of every piece it references: an index below
// map.size() takes its mapped number (a -1 entry first takes count, which then rises), any
// other index becomes 0; each rewritten reference is removed. Returns the final count.
uint32_t renumberImageIndices(Piece& root, std::vector<int32_t>& map, uint32_t count);

} // namespace Dyx::Linker::Detail
