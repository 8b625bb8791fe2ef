/*
 * Shares one image resolver per tile of a bitmap resource among its users. A weak table finds
 * resolvers that are still alive, and a strong table keeps those of tiles in use. Handles are
 * shared pointers to a unique pointer, so the listener can destroy a resolver even while others
 * hold its handle; users must therefore check the inner pointer too. Tile signals fill and empty
 * the strong table, and changes of the held resolvers become imageChanged.
 */
#include "control/qlm/resources/ImageListener.h"

#include "core/components/ComponentsTable.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ImageResolver.h"
#include "control/qlm/resources/UVTileUsageRecorder.h"

#include <QHash>

#include <boost/signals2/trackable.hpp>

namespace Zelk::QLMDataControl {

using QLMData::Content::Resource;
using ResourceBox = Data::DataPointerBox<Resource>;

namespace {

// Returns null for an empty handle, an object outside the data tree, a different kind of object or
// another resource type, so callers need just one test.
Resource* liveBitmap(const Data::DataPointerBox<Data::BaseObject>& object)
{
    if (!object || !object->isInDataTree())
        return nullptr;
    auto* resource = dynamic_cast<Resource*>(object.get());
    if (!resource)
        return nullptr;
    ResourceListener* listener = ResourceListener::sGetListener(ResourceBox(resource));
    return listener && listener->getType() == "bitmap" ? resource : nullptr;
}

} // namespace

bool isBitmapResource(const Data::DataPointerBox<Data::BaseObject>& object)
{
    return liveBitmap(object) != nullptr;
}

class ImageListener::Impl : public QObject, public boost::signals2::trackable
{
public:
    Impl(ImageListener* owner, const ResourceBox& resource)
        : owner(owner)
        , resource(resource)
    {
        ResourceListener* listener = ResourceListener::sGetListener(resource);
        if (listener && listener->isUdim()) {
            // Tiles already in use sent their signal before this object existed, so they are
            // fetched once after connecting. Without a recorder no tile is held, and resolvers
            // live only as long as their requesters keep them.
            if (const auto recorder = Core::ComponentsTable::get<UVTileUsageRecorder>()) {
                connect(recorder.data(), &UVTileUsageRecorder::signalUseTile, this, &Impl::holdTile);
                connect(recorder.data(), &UVTileUsageRecorder::signalUnuseTile, this, &Impl::releaseTile);
                for (const Core::UVTileCoordinate& tile : recorder->getUsedTiles())
                    holdTile(tile);
            }
            return;
        }
        holdTile(Core::UVTileCoordinate::invalid);
    }

    bool isUdim() const
    {
        ResourceListener* listener = ResourceListener::sGetListener(resource);
        return listener && listener->isUdim();
    }

    ResolverHandle getImageResolver(const Core::UVTileCoordinate& requested)
    {
        // A plain image has one entry under the invalid coordinate: requests for two different
        // tiles return the same handle, whereas a UDIM resource gives two resolvers.
        const Core::UVTileCoordinate tile = isUdim() ? requested : Core::UVTileCoordinate::invalid;
        if (ResolverHandle cached = cache.value(tile).lock(); cached && *cached)
            return cached;
        auto handle = std::make_shared<std::unique_ptr<Resolver>>(std::make_unique<ImageResolver>(resource, tile));
        cache.insert(tile, handle);
        return handle;
    }

    void holdTile(const Core::UVTileCoordinate& tile)
    {
        // A repeated use signal for a held tile stops here, so it does not connect to changed a
        // second time.
        if (!resource || !resource->isInDataTree() || held.contains(tile))
            return;
        ResolverHandle handle = getImageResolver(tile);
        held.insert(tile, handle);
        (*handle)->changed.connect([this] { emit this->owner->imageChanged(); });
    }

    // Drops just the strong reference. If someone else still holds the handle, the resolver lives
    // on and the weak table finds it again on the next request.
    void releaseTile(const Core::UVTileCoordinate& tile) { held.remove(tile); }

    void dropDeadEntries()
    {
        for (auto it = cache.begin(); it != cache.end();) {
            const ResolverHandle handle = it->lock();
            if (!handle || !*handle)
                it = cache.erase(it);
            else
                ++it;
        }
    }

    // Resets the inner pointers, which destroys the resolvers for every holder of a handle, not
    // only for this table.
    void releaseAll()
    {
        for (const auto& weak : std::as_const(cache))
            if (const ResolverHandle handle = weak.lock())
                handle->reset();
        cache.clear();
    }

    ImageListener* owner;
    ResourceBox resource;
    QHash<Core::UVTileCoordinate, std::weak_ptr<std::unique_ptr<Resolver>>> cache;
    QHash<Core::UVTileCoordinate, ResolverHandle> held;
};

ImageListener::ImageListener(const ResourceBox& resource)
    : d(std::make_unique<Impl>(this, resource))
{
}

ImageListener::~ImageListener()
{
    // Handles may outlive the listener. Their resolvers must go first, because the slots connected
    // in holdTile capture a plain pointer to the implementation.
    d->releaseAll();
}

ImageListener* ImageListener::sGetListener(const Data::DataPointerBox<Data::BaseObject>& object)
{
    Resource* resource = liveBitmap(object);
    if (!resource)
        return nullptr;
    for (const auto& entry : resource->listenerEntries())
        if (auto* listener = dynamic_cast<ImageListener*>(entry.listener.get()))
            return listener;
    // For a plain image the constructor already creates the held resolver and decodes the image,
    // so the first call for a resource can be costly.
    auto* listener = new ImageListener(ResourceBox(resource));
    resource->addListener(listener);
    return listener;
}

ResolverHandle ImageListener::getImageResolver(const Core::UVTileCoordinate& tile)
{
    return d->getImageResolver(tile);
}

bool ImageListener::isUdim() const
{
    return d->isUdim();
}

QString ImageListener::getIdentifier() const
{
    ResourceListener* listener = ResourceListener::sGetListener(d->resource);
    return listener ? listener->getIdentifier() : QString();
}

void ImageListener::commitImages()
{
    d->dropDeadEntries();
    // Iterates over a copy, so a change to the table during a commit cannot invalidate the loop.
    const auto snapshot = d->cache.values();
    for (const auto& weak : snapshot)
        if (auto* resolver = resolverAs<ImageResolver>(weak.lock()))
            resolver->commit();
}

} // namespace Zelk::QLMDataControl
