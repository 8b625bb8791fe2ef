// A set finds the tile of a frame and a uv tile whatever order its files were read in, and its
// frame range is that of its frames.

#include "platform/mdl_runtime/src/compilation/TextureSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

TEST(TextureSet, FindsEachFrameAndTileWhateverTheOrderTheyCameIn)
{
    mdlrt::TextureSet set;
    set.animated = true;
    set.uvTiles = true;
    const int added[][3] = {{12, 1, 0}, {3, 0, 0}, {12, 0, 0}, {3, 0, 1}, {7, -1, 2}};
    std::vector<std::shared_ptr<const mdlrt::TexturePixels>> pixels;
    for (const auto& a : added) {
        pixels.push_back(std::make_shared<mdlrt::TexturePixels>());
        set.add({a[0], a[1], a[2], pixels.back()});
    }
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(set.find(added[i][0] + 0.75, added[i][1], added[i][2]), pixels[i].get()) << i;
    const struct
    {
        double frame;
        int u, v;
    } absent[] = {{4.0, 0, 0}, {12.0, 0, 1}, {-1.0, 0, 0}, {NAN, 0, 0}, {1e12, 0, 0}, {7.0, 1, 2}};
    for (const auto& a : absent)
        EXPECT_EQ(set.find(a.frame, a.u, a.v), nullptr) << a.frame << " " << a.u << " " << a.v;
    EXPECT_EQ(set.firstFrame(), 3);
    EXPECT_EQ(set.lastFrame(), 12);

    // Of a set that is no sequence any frame reads its tiles.
    mdlrt::TextureSet tiles;
    tiles.uvTiles = true;
    const auto tile = std::make_shared<mdlrt::TexturePixels>();
    tiles.add({5, 1, 1, tile});
    EXPECT_EQ(tiles.find(9.0, 1, 1), tile.get());
    EXPECT_EQ(tiles.firstFrame(), 0);
}

} // namespace
