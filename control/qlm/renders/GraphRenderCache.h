#pragma once
// The last render result of an object through one instance path, with its freshness stamps.

#include "data/listener/Listener.h"
#include "data/object/NodeInstancePath.h"
#include "module/Value.h"

#include <QObject>

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Zelk::Image::Core {
class CachedSurface;
}

namespace Zelk::QLMDataControl {

class InvalidationContext;

// The last render result of one object as rendered through one instance path, with the
// stamps that tell whether it is still current. Stamps come from the process-wide counter
// that numbers modifications (every stamp is larger than all earlier ones; 0: not yet).
// A QObject so that a pending render request can hold it through a QPointer.
class GraphRenderCache : public QObject, public boost::signals2::trackable
{
public:
    using OwnedValue = std::unique_ptr<Module::Value::Data>;
    using SharedResult = std::shared_ptr<Image::Core::CachedSurface>;
    using CachedData = std::variant<std::monostate, OwnedValue, SharedResult>;

    GraphRenderCache() = default;
    ~GraphRenderCache() override;

    // Holds data delivered after the last request, which was sent after the last invalidation.
    bool isValid() const;
    bool isInvalid() const { return !isValid(); }
    // New invalidation stamp; drops held data (and tells) when there is some.
    void invalidate();
    // New data stamp; replaces the data and tells unless the new data equals the held one.
    void setData(CachedData newData);
    // The shared result held, or null.
    SharedResult getSharedResult() const;

    // The next value of the process-wide stamp counter.
    static std::uint64_t nextStamp();

    boost::signals2::signal<void()> dataChangedSignal;
    CachedData data;
    std::uint64_t requestStamp = 0;
    std::uint64_t dataStamp = 0;
    std::uint64_t invalidationStamp = 0;
    // The demand of the renders that cover this cache; nothing here changes it.
    int requestParameter = 0;
};

// The render caches of one object, one per instance path; owned by the object, so they go
// with it. Attached as the object's one listener of its kind.
class GraphRenderCacheListener : public Data::ListenerDeaf
{
public:
    using Path = std::vector<Data::DataPointerBox<Data::BaseObject>>;

    explicit GraphRenderCacheListener(Data::BaseObject* object);
    ~GraphRenderCacheListener() override;

    // The object's listener, or null. The handle forms answer null for an empty handle or an
    // object outside the data tree.
    static GraphRenderCacheListener* find(const Data::BaseObject& object);
    static GraphRenderCacheListener* find(const Data::DataPointerBox<Data::BaseObject>& object);
    // The object's listener, attached first when it has none.
    static GraphRenderCacheListener* getOrCreate(Data::BaseObject& object);
    static GraphRenderCacheListener* getOrCreate(const Data::DataPointerBox<Data::BaseObject>& object);

    // The cache of the path (empty: the object in its own graph), made when missing.
    GraphRenderCache* getEntry(const Path& path);
    GraphRenderCache* findEntry(const Path& path);
    // Invalidates the caches of the paths that the change concerns.
    void invalidate(const InvalidationContext& context);
    std::size_t entryCount() const { return entries.size(); }

private:
    using Key = std::vector<const Data::BaseObject*>;
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry
    {
        explicit Entry(Path path)
            : path(std::move(path))
        {
        }
        Path path;
        GraphRenderCache cache;
    };

    Data::DataPointerBox<Data::BaseObject> object;
    std::unordered_map<Key, Entry, KeyHash> entries;
};

// The cache of an object seen through an instance path (the path's third handle is not
// used): made when missing, or only found. Null when the object's handle is empty or the
// object is outside the data tree.
GraphRenderCache* getRenderCacheEntry(const Data::NodeInstancePath& selection);
GraphRenderCache* findRenderCacheEntry(const Data::NodeInstancePath& selection);

} // namespace Zelk::QLMDataControl
