#pragma once
// The companion of one scene resource: its scene handler's registration and its scene information.

#include "data/listener/Listener.h"
#include "package/content/resources/Resource.h"
#include "scene/graph/SceneInfo.h"
#include "scene/load/SceneMgr.h"

#include <QMetaObject>

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <memory>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl {

// The companion of one scene resource, owned by it: registers the resource's scene handler
// with the scene registry under the resource's scene identifier, serves the resource's scene
// information (kept in memory and in the resource's settings tree) and drops it when the
// registry invalidates the scene. Without a registered scene registry (the program registers
// none) the information is what the tree keeps, else the default record. Main thread.
class ResourceSceneListener : public Data::ListenerDeaf, public boost::signals2::trackable
{
public:
    using ResourceSceneBox = Data::DataPointerBox<QLMData::Content::ResourceScene>;

    explicit ResourceSceneListener(QLMData::Content::ResourceScene* resource);
    ~ResourceSceneListener() override;
    ResourceSceneListener(const ResourceSceneListener&) = delete;
    ResourceSceneListener& operator=(const ResourceSceneListener&) = delete;

    // The resource's listener, attached first when it has none; the resource must be alive.
    static ResourceSceneListener* sGetListener(const ResourceSceneBox& resource);
    // Null when the resource has none.
    static ResourceSceneListener* findListener(const ResourceSceneBox& resource);

    // Valid until the next invalidation of this scene or the listener's end. A record loaded
    // here is stored in the tree: inside the context's modification, else as a command of its own.
    const SceneGraph::SceneInfo& getSceneInfo(Data::ModificationContext* context = nullptr);
    const SceneLoad::SceneId& getSceneId() const { return sceneId; }
    bool isUdim() const;
    // One undoable command "Set whether Mesh is Udim".
    void setIsUdim(bool value);

    // After the in-memory scene information was dropped for this resource's scene.
    boost::signals2::signal<void()> sceneInfoInvalidated;

private:
    void onSceneInvalidated(const SceneLoad::SceneId& id);

    ResourceSceneBox resource;
    SceneLoad::SceneId sceneId;
    std::unique_ptr<SceneGraph::SceneInfo> sceneInfoCache;
    std::shared_ptr<SceneLoad::SceneRegistrationToken> registration;
    QMetaObject::Connection invalidationConnection;
};

// "<package fileUID>/<resource uid>"; empty for an empty handle, a resource outside the live
// data tree or outside any package.
SceneLoad::SceneId makeSceneId(const Data::DataPointerBox<QLMData::Content::ResourceScene>& resource);

} // namespace Zelk::QLMDataControl
