#pragma once
// The pixels of a texture whose file name holds a sequence or uv-tile marker: one texture per
// frame and tile, the one a lookup reads chosen by its frame and its coordinate's tile.

#include "platform/mdl_runtime/src/compilation/TexturePixels.h"

#include <memory>
#include <vector>

namespace mdlrt {

struct TextureSet {
    struct Tile {
        mi::Sint32 frame = 0;
        mi::Sint32 u = 0;
        mi::Sint32 v = 0;
        std::shared_ptr<const TexturePixels> pixels;
    };
    bool uvTiles = false;  // a tile set: a lookup reads the tile its coordinate lies in
    bool animated = false; // a sequence: the integral part of a lookup's frame names the frame

    // Keeps the tile in (frame, u, v) order, which find searches by halves: it runs for every
    // texel of a bake that reads the set.
    void add(Tile tile);
    // The tile (u, v) of the frame `frame` names, null when there is none (a lookup of it reads zero).
    const TexturePixels* find(double frame, mi::Sint32 u, mi::Sint32 v) const;
    mi::Sint32 firstFrame() const;
    mi::Sint32 lastFrame() const;

private:
    std::vector<Tile> m_tiles;
};

} // namespace mdlrt
