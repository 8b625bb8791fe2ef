#pragma once
// The decoded bitmap that stands for a bitmap or graph-input node without cooking it.

#include <memory>

namespace Zelk::Core {
struct UVTileCoordinate;
}
namespace Zelk::Image::Core {
class CachedSurface;
}
namespace Zelk::QLMDataControl {
class CompNodeController;
}

namespace Zelk::Cooker {

// The image that stands for a node without computing it: the decoded bitmap of a bitmap
// filter or graph-input node whose "bitmapresourcepath" names a live bitmap resource with
// the tile's image loaded, both sides powers of two and no cooked format (0). Empty
// otherwise. A null tile is tile (0, 0).
std::shared_ptr<Image::Core::CachedSurface> nodeBitmap(const QLMDataControl::CompNodeController* controller,
                                                       const Core::UVTileCoordinate* tile);

} // namespace Zelk::Cooker
