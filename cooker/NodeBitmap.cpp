/*
 * Walks from a node's controller to an already decoded image: first the data node, then its bitmap
 * resource, then that resource's image resolver for one tile, and last the surface the resolver
 * holds. Each step depends on the one before, and a step that fails ends the search with an empty
 * pointer. Callers must therefore expect an empty result as a normal answer.
 */
#include "cooker/NodeBitmap.h"

#include "core/UVTileCoordinate.h"
#include "image/surfaces/ResourceImage.h"
#include "package/content/Package.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ImageListener.h"
#include "control/qlm/resources/ImageResolver.h"

namespace Zelk::Cooker {

namespace {

bool isPowerOfTwoSide(int side)
{
    // A power of two has a single bit set, which subtracting one clears: 256 & 255 is 0, while 300
    // & 299 is 296 and fails.
    return (side & (side - 1)) == 0;
}

} // namespace

std::shared_ptr<Image::Core::CachedSurface> nodeBitmap(const QLMDataControl::CompNodeController* controller,
                                                       const Core::UVTileCoordinate* tile)
{
    using namespace QLMDataControl;
    if (!controller)
        return {};
    const auto* filter = dynamic_cast<const CompFilterNodeController*>(controller);
    // The filter pointer is null for a graph-input controller, so its type is read only after the
    // null test.
    const bool standsForBitmap = dynamic_cast<const CompInputNodeController*>(controller)
        || (filter && filter->getFilterType() == QLMData::Desc::BITMAP);
    const CompNodeController::NodeBox node = controller->getNode();
    if (!standsForBitmap || !node || !node->isInDataTree())
        return {};
    const auto* root = Data::findAncestor<QLMData::Content::PackagesList>(node.get());
    // The listener takes boxes of non-const objects, hence the cast on the ancestor found through
    // a const search.
    const ResourceListener::ResourceBox resource = ResourceListener::sGetNodeResource(
        ResourceListener::ObjectBox(const_cast<QLMData::Content::PackagesList*>(root)), ResourceListener::ObjectBox(node.get()));
    const ResourceListener::ObjectBox resourceObject(resource.get());
    if (!resource || !isBitmapResource(resourceObject))
        return {};
    ImageListener* images = ImageListener::sGetListener(resourceObject);
    ResourceListener* listener = ResourceListener::sGetListener(resource);
    if (!images || !listener || listener->getCookedFormat() != 0)
        return {};
    const ResolverHandle handle = images->getImageResolver(tile ? *tile : Core::UVTileCoordinate{});
    const auto* resolver = resolverAs<ImageResolver>(handle);
    if (!resolver || !resolver->getCachedSurface())
        return {};
    const Resource::ResourceImage& image = *resolver->getCachedSurface();
    const QSize size = image.getSize();
    if (!size.isValid() || !isPowerOfTwoSide(size.width()) || !isPowerOfTwoSide(size.height()))
        return {};
    return image.getCachedSurface();
}

} // namespace Zelk::Cooker
