#pragma once
// Access to one package resource for one UV tile, and the handle its holders keep.

// moc cannot read <compare>, which the tile type needs; moc only needs its name.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif
#include "data/object/SecuredObject.h"
#include "package/content/resources/Resource.h"

#include <boost/signals2/signal.hpp>

#include <memory>

namespace Zelk::QLMDataControl {

// Access to one package resource for one UV tile. Holders keep a ResolverHandle; its owner
// may reset the inner pointer while they still hold it, so test both before each use.
class Resolver
{
public:
    using ResourceBox = Data::DataPointerBox<QLMData::Content::Resource>;

    Resolver(const ResourceBox& resource, const Core::UVTileCoordinate& tile)
        : resource(resource)
        , tile(tile)
    {
    }
    virtual ~Resolver() = default;

    const ResourceBox& getResource() const { return resource; }
    const Core::UVTileCoordinate& getTile() const { return tile; }

    // The resolved content changed or went away.
    boost::signals2::signal<void()> changed;

protected:
    ResourceBox resource;
    Core::UVTileCoordinate tile;
};

using ResolverHandle = std::shared_ptr<std::unique_ptr<Resolver>>;

// The resolver inside a handle as the kind T; null when the handle or its resolver is gone.
template <class T>
T* resolverAs(const ResolverHandle& handle)
{
    return handle && *handle ? dynamic_cast<T*>(handle->get()) : nullptr;
}

} // namespace Zelk::QLMDataControl
