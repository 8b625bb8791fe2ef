/*
 * Ties one scene resource to the scene registry: it builds the resource's identifier, registers a
 * ResourceSceneHandler under it and keeps the matching scene information. A request for that
 * information goes to memory first, then to the record in the settings tree, then to the
 * registry's scene. An invalidation with the same identifier clears the copy in memory and is
 * passed on to the listener's own subscribers.
 */
#include "scene/packages/ResourceSceneListener.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/progress/ProgressManager.h"
#include "data/modification/DataModifierAsync.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageUidsDictionary.h"
#include "scene/packages/ResourceSceneHandler.h"
#include "scene/packages/SceneInfoCache.h"
#include "scene/graph/Scene.h"

#include <QObject>

namespace Zelk::QLMDataControl {

namespace {

const Core::Log::ChannelLogger listenerLog("SceneGraph");

// The registry's scene of the identifier when the identifier is registered; it is built
// through the resource's handler when the registry holds none.
std::shared_ptr<SceneGraph::Scene> findScene(const SceneLoad::SceneId& sceneId)
{
    const auto manager = Core::ComponentsTable::get<SceneLoad::SceneMgr>();
    if (!manager || !manager->getSceneHandler(sceneId))
        return nullptr;
    // The process-wide progress manager is not the registry's to delete.
    const QSharedPointer<Core::AbstractProgressManager> progress(Core::ProgressManager::instance(),
                                                                 [](Core::AbstractProgressManager*) {});
    return manager->getScene(sceneId, progress);
}

} // namespace

SceneLoad::SceneId makeSceneId(const Data::DataPointerBox<QLMData::Content::ResourceScene>& resource)
{
    if (!resource || !resource->isInDataTree())
        return {};
    const auto* package = Data::findAncestor<QLMData::Content::Package>(resource.get());
    if (!package)
        return {};
    const Data::DataPointerBox<Data::BaseObject> box(resource.get());
    const PackageUidsDictionary* dictionary = PackageUidsDictionary::sGetDictionary(box);
    // Without a dictionary the uid is 0. A package with fileUID "abc" and a resource with uid 7
    // give "abc/7"; with no dictionary the result is "abc/0".
    const unsigned int uid = dictionary ? dictionary->getBoxUid(box) : 0;
    return package->fileUID.value() + "/" + std::to_string(uid);
}

// The member resource is declared before sceneId, so it is already set when makeSceneId reads it.
// The identifier is computed once, here, and does not follow later changes of the resource's place
// in the tree.
ResourceSceneListener::ResourceSceneListener(QLMData::Content::ResourceScene* scene)
    : resource(scene)
    , sceneId(makeSceneId(resource))
{
    const auto manager = Core::ComponentsTable::get<SceneLoad::SceneMgr>();
    if (!manager)
        return;
    registration = manager->registerScene(sceneId, std::make_shared<ResourceSceneHandler>(resource));
    // The receiver is the manager and not this listener, so Qt does not cut the connection when
    // the listener ends. The lambda holds this, so the destructor has to disconnect it. The direct
    // connection runs the slot inside the emission, before the emitter goes on.
    invalidationConnection = QObject::connect(
        manager.data(), &SceneLoad::SceneMgr::sceneInvalidated, manager.data(),
        [this](const SceneLoad::SceneId& id) { onSceneInvalidated(id); }, Qt::DirectConnection);
}

ResourceSceneListener::~ResourceSceneListener()
{
    QObject::disconnect(invalidationConnection);
}

ResourceSceneListener* ResourceSceneListener::findListener(const ResourceSceneBox& box)
{
    if (!box)
        return nullptr;
    for (const auto& entry : box->listenerEntries())
        if (auto* listener = dynamic_cast<ResourceSceneListener*>(entry.listener.get()))
            return listener;
    return nullptr;
}

ResourceSceneListener* ResourceSceneListener::sGetListener(const ResourceSceneBox& box)
{
    if (!box)
        return nullptr;
    if (ResourceSceneListener* existing = findListener(box))
        return existing;
    // The new listener joins the entries that findListener searches, so the next call for this
    // resource returns the same object.
    auto* listener = new ResourceSceneListener(box.get());
    box->addListener(listener);
    return listener;
}

void ResourceSceneListener::onSceneInvalidated(const SceneLoad::SceneId& id)
{
    if (id != sceneId)
        return;
    // The record is dropped before the signal goes out, so a slot that calls getSceneInfo gets a
    // newly read record and not the outdated one.
    sceneInfoCache.reset();
    sceneInfoInvalidated();
}

const SceneGraph::SceneInfo& ResourceSceneListener::getSceneInfo(Data::ModificationContext* context)
{
    // Whatever an earlier call ended with is served again, even a default record, so the tree and
    // the registry are not asked again until an invalidation.
    if (sceneInfoCache)
        return *sceneInfoCache;
    sceneInfoCache = std::make_unique<SceneGraph::SceneInfo>();
    if (readCachedSceneInfo(*sceneInfoCache, resource))
        return *sceneInfoCache;
    *sceneInfoCache = SceneGraph::SceneInfo();
    if (findScene(sceneId)) {
        // What a scene holds is read from its USD stage; the record stays unknown and is not
        // stored, so that the tree never keeps it as the scene's information.
        listenerLog.error(QStringLiteral("The information of scene '%1' is read from its USD stage, which this build does "
                                      "not have")
                           .arg(QString::fromStdString(sceneId)));
        return *sceneInfoCache;
    }
    writeCachedSceneInfo(resource, *sceneInfoCache, context);
    return *sceneInfoCache;
}

bool ResourceSceneListener::isUdim() const
{
    return resource->isUdim.value();
}

void ResourceSceneListener::setIsUdim(bool value)
{
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    if (!modifier)
        return;
    // The lambda captures its own handle and the value, not this, so it does not depend on the
    // listener still existing when it runs. It tests the handle again because the resource may
    // have gone by then.
    const ResourceSceneBox target = resource;
    modifier->modify(
        [target, value](Data::ModificationContext& context) {
            if (!target)
                return false;
            target->isUdim.setValue(context, value);
            return true;
        },
        QObject::tr("Set whether Mesh is Udim"), QString());
}

} // namespace Zelk::QLMDataControl
