#pragma once
// One bitmap resource for one tile, decoded and published, decoded again when its inputs change.

#include "control/qlm/resources/Resolver.h"

#include <QSharedPointer>

#include <memory>

namespace Zelk::Resource {
class ResourceImage;
}

namespace Zelk::QLMDataControl {

class ImageListener;

// One bitmap resource for one tile, decoded: reads the bytes through the tile's resource
// resolver, decodes them with the image codecs, rebuilds the full frame when the resource
// asks for it, and publishes the result in a ResourceImage. A change of the bytes, of the
// colour space or of the alpha mode decodes again. Main thread.
class ImageResolver : public Resolver
{
public:
    ImageResolver(const ResourceBox& resource, const Core::UVTileCoordinate& tile);
    ~ImageResolver() override;

    // Never null; consumers may keep copies beyond the resolver's life.
    const QSharedPointer<Zelk::Resource::ResourceImage>& getCachedSurface() const;
    // Why the resource's bytes gave no image at the last decode, as its codec said it (also
    // logged once); empty when they gave one, or when there were no bytes to decode.
    const QString& failure() const;
    // Writes an edited image back into the resource, encoded in the resource's format.
    void commit();
    bool isAvailable() const;
    ImageListener* getImageListener() const;
    bool isGray8OrRgba8Image() const;
    bool isSourcedGray8OrRgba8Image() const;

private:
    class ImageResolverImpl;
    ImageResolverImpl* d;
};

} // namespace Zelk::QLMDataControl
