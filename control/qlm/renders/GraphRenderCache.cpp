/*
 * Holds render results per object and instance path, and judges by stamps whether a result is
 * still current. A listener attached to the object owns the entries, so a lookup goes from the
 * object to its listener and from there by path to the cache. Invalidation walks a listener's
 * entries and empties those the context concerns.
 */
#include "control/qlm/renders/GraphRenderCache.h"

#include "data/modification/ModificationContext.h"
#include "data/object/PointerList.h"
#include "control/qlm/controllers/graphs/InvalidationContext.h"

#include <boost/container_hash/hash.hpp>

namespace Zelk::QLMDataControl {

namespace {

// Same kind and equal: both empty, both owned values that are both null or equal, or both
// the same shared result.
bool isSameData(const GraphRenderCache::CachedData& held, const GraphRenderCache::CachedData& offered)
{
    // Once the kinds match, the std::get calls below cannot throw.
    if (held.index() != offered.index())
        return false;
    if (const auto* value = std::get_if<GraphRenderCache::OwnedValue>(&held)) {
        const auto& other = std::get<GraphRenderCache::OwnedValue>(offered);
        if (!*value || !other)
            return !*value && !other;
        return (*value)->equals(*other);
    }
    if (const auto* result = std::get_if<GraphRenderCache::SharedResult>(&held))
        return result->get() == std::get<GraphRenderCache::SharedResult>(offered).get();
    return true;
}

} // namespace

GraphRenderCache::~GraphRenderCache() = default;

std::uint64_t GraphRenderCache::nextStamp()
{
    return Data::ModificationContext::nextId();
}

// The order must be invalidation, request, data. Stamps 5, 8, 11 are valid; if an invalidation
// takes 9 while the render runs, its data at 11 is held but not valid, having been requested too
// early.
bool GraphRenderCache::isValid() const
{
    return data.index() != 0 && invalidationStamp < requestStamp && requestStamp < dataStamp;
}

void GraphRenderCache::invalidate()
{
    // Stamped even when the entry is empty, so that a result already on its way does not count as
    // valid when it arrives.
    invalidationStamp = nextStamp();
    if (data.index() == 0)
        return;
    data = std::monostate();
    dataChangedSignal();
}

void GraphRenderCache::setData(CachedData newData)
{
    // Equal data still renews the stamp, which makes the entry valid again after a new request,
    // but sends no signal.
    dataStamp = nextStamp();
    if (isSameData(data, newData))
        return;
    data = std::move(newData);
    dataChangedSignal();
}

// Empty also when the entry holds an owned value.
GraphRenderCache::SharedResult GraphRenderCache::getSharedResult() const
{
    const auto* result = std::get_if<SharedResult>(&data);
    return result ? *result : SharedResult();
}

std::size_t GraphRenderCacheListener::KeyHash::operator()(const Key& key) const
{
    return boost::hash_range(key.begin(), key.end());
}

GraphRenderCacheListener::GraphRenderCacheListener(Data::BaseObject* object)
    : object(object)
{
}

GraphRenderCacheListener::~GraphRenderCacheListener() = default;

GraphRenderCacheListener* GraphRenderCacheListener::find(const Data::BaseObject& object)
{
    // The cast relies on getOrCreate adding the listener under this same key.
    return static_cast<GraphRenderCacheListener*>(
        object.listenerOfKind(Data::listenerKey<GraphRenderCacheListener>()));
}

// An object outside the data tree has no listener as far as this overload and its getOrCreate
// counterpart go.
GraphRenderCacheListener* GraphRenderCacheListener::find(const Data::DataPointerBox<Data::BaseObject>& object)
{
    return object && object->isInDataTree() ? find(*object) : nullptr;
}

GraphRenderCacheListener* GraphRenderCacheListener::getOrCreate(Data::BaseObject& object)
{
    if (GraphRenderCacheListener* found = find(object))
        return found;
    auto* listener = new GraphRenderCacheListener(&object);
    object.addListener(listener, Data::listenerKey<GraphRenderCacheListener>());
    return listener;
}

GraphRenderCacheListener* GraphRenderCacheListener::getOrCreate(const Data::DataPointerBox<Data::BaseObject>& object)
{
    return object && object->isInDataTree() ? getOrCreate(*object) : nullptr;
}

GraphRenderCache* GraphRenderCacheListener::getEntry(const Path& path)
{
    // An existing entry is kept with its data; the path is stored just when the key is new.
    return &entries.try_emplace(Data::toPointerList(path), path).first->second.cache;
}

GraphRenderCache* GraphRenderCacheListener::findEntry(const Path& path)
{
    const auto found = entries.find(Data::toPointerList(path));
    return found == entries.end() ? nullptr : &found->second.cache;
}

void GraphRenderCacheListener::invalidate(const InvalidationContext& context)
{
    // Entries stay in the map, so later lookups by path still find them.
    for (auto& [key, entry] : entries)
        if (context.concernsInstance(object.get(), entry.path))
            entry.cache.invalidate();
}

// May create both listener and entry; use findRenderCacheEntry to look without leaving anything
// behind.
GraphRenderCache* getRenderCacheEntry(const Data::NodeInstancePath& selection)
{
    GraphRenderCacheListener* listener = GraphRenderCacheListener::getOrCreate(selection.node);
    return listener ? listener->getEntry(selection.instancePath) : nullptr;
}

GraphRenderCache* findRenderCacheEntry(const Data::NodeInstancePath& selection)
{
    GraphRenderCacheListener* listener = GraphRenderCacheListener::find(selection.node);
    return listener ? listener->findEntry(selection.instancePath) : nullptr;
}

} // namespace Zelk::QLMDataControl
