/*
 * Loads the scene of one package resource, from the resolver's bytes when the resource has a
 * source entry, else from the resolved file. The constructor takes a first snapshot of the source;
 * a resolver change takes another and announces a new version only when the two differ. Hashing
 * and loading work on a copy of the snapshot taken under the mutex. The isUdim flag has its own
 * path: it updates the snapshot and the loaded scene without announcing a version.
 */
#include "scene/packages/ResourceSceneHandler.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ResourceResolver.h"
#include "scene/packages/ResourceSceneListener.h"
#include "scene/graph/Scene.h"
#include "scene/load/SceneMgr.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <array>
#include <string_view>

namespace Zelk::QLMDataControl {

namespace {

const Core::Log::ChannelLogger handlerLog("SceneGraph");

// The format whose content names a preview shape, and the shapes' identifiers.
constexpr std::string_view primitiveFormat = "scene_primitive";
constexpr std::array<std::string_view, 5> previewShapes = {"cube", "cylinder", "plane", "plane_hires", "sphere"};

// The handle is a shared pointer to a unique pointer, so both levels are checked before the raw
// pointer is taken.
Resolver* resolverIn(const ResolverHandle& handle)
{
    return handle && *handle ? handle->get() : nullptr;
}

} // namespace

ResourceSceneHandler::ResourceSceneHandler(const ResourceSceneBox& box)
    : resource(box)
{
    isUdimListener.connect([this](const Data::DataMessage&) { onIsUdimChanged(); });
    if (resource)
        resource->isUdim.addListener(&isUdimListener);
    updateResolver();
    // Filling the snapshot here, without a signal, lets the first resolver change be compared with
    // the present source and not with an empty state.
    readSourceState(state);
}

ResourceSceneHandler::~ResourceSceneHandler() = default;

ResourceListener* ResourceSceneHandler::getResourceListener() const
{
    return ResourceListener::sGetListener(ResourceListener::ResourceBox(resource.get()));
}

// Takes the listener's current resolver and moves the change subscription over to it. The same
// resolver keeps its connection, and a missing resource or listener leaves the old resolver in
// place.
void ResourceSceneHandler::updateResolver()
{
    if (!resource)
        return;
    ResourceListener* listener = getResourceListener();
    if (!listener)
        return;
    ResolverHandle next = listener->getResolver(Core::UVTileCoordinate::invalid);
    Resolver* nextResolver = resolverIn(next);
    if (nextResolver == resolverIn(resolver))
        return;
    resolverConnection.disconnect();
    resolver = std::move(next);
    // The handle in next has been moved away by now, so the connection is made through the raw
    // pointer taken earlier.
    if (nextResolver)
        resolverConnection = nextResolver->changed.connect([this] { onResolverChanged(); });
}

// Refreshes the resolver, then fills out from it and from the listener of its resource. When it
// returns false, out has not been touched, so a caller can keep its old snapshot.
bool ResourceSceneHandler::readSourceState(SourceState& out)
{
    updateResolver();
    auto* resolved = resolverAs<ResourceResolver>(resolver);
    ResourceListener* listener = resolved ? ResourceListener::sGetListener(resolved->getResource()) : nullptr;
    if (!listener)
        return false;
    out.format = listener->getFormat().toLatin1();
    out.hasSource = listener->hasSource();
    out.data = resolved->getData();
    out.filePath = resolved->getFilePath();
    out.isUdim = false;
    const auto* scene = dynamic_cast<const QLMData::Content::ResourceScene*>(resolved->getResource().get());
    if (scene && scene->isInDataTree())
        out.isUdim = scene->isUdim.value();
    return true;
}

void ResourceSceneHandler::onResolverChanged()
{
    SourceState next;
    if (!readSourceState(next))
        return;
    {
        const std::lock_guard lock(mutex);
        // The comparison covers the bytes as well as format, path and flags, so a resolver signal
        // that changes none of them ends here.
        if (next == state)
            return;
        state = std::move(next);
    }
    // Emitted after the lock is released: the mutex is not recursive, and a directly connected
    // slot that calls getSourceState would otherwise deadlock.
    emit newVersionAvailable();
}

void ResourceSceneHandler::onIsUdimChanged()
{
    Resolver* current = resolverIn(resolver);
    const auto* scene =
        current ? dynamic_cast<const QLMData::Content::ResourceScene*>(current->getResource().get()) : nullptr;
    if (!scene || !scene->isInDataTree())
        return;
    const bool udim = scene->isUdim.value();
    {
        const std::lock_guard lock(mutex);
        // The snapshot must follow the flag, or the next resolver change would see a difference in
        // isUdim alone and announce a new version.
        state.isUdim = udim;
    }
    // The scene registry knows the scene under the resource's scene listener's identifier.
    const ResourceSceneListener* listener = ResourceSceneListener::findListener(resource);
    const auto manager = listener ? Core::ComponentsTable::get<SceneLoad::SceneMgr>() : nullptr;
    if (const auto loaded = manager ? manager->getLoadedScene(listener->getSceneId()) : nullptr)
        loaded->setIsUdim(udim);
}

ResourceSceneHandler::SourceState ResourceSceneHandler::getSourceState() const
{
    const std::lock_guard lock(mutex);
    return state;
}

std::uint64_t ResourceSceneHandler::getContentHash()
{
    const SourceState source = getSourceState();
    return source.hasSource ? SceneLoad::hashSceneContent(source.data) : SceneLoad::hashSceneFile(source.filePath);
}

bool ResourceSceneHandler::isValid()
{
    return bool(resource);
}

// hasSource alone picks the branch: a source entry without bytes gives an empty result and does
// not fall back to the file.
std::shared_ptr<SceneGraph::Scene> ResourceSceneHandler::loadScene(const SceneGraph::SceneOptions& options,
                                                                   const QSharedPointer<SceneLoad::SceneLoaderMgr>& loaders,
                                                                   const QSharedPointer<Core::AbstractProgressManager>& progress)
{
    const SourceState source = getSourceState();
    if (source.hasSource) {
        if (source.data.isEmpty())
            return {};
        if (source.format == QByteArray(primitiveFormat.data(), qsizetype(primitiveFormat.size()))) {
            const std::string_view shape(source.data.constData(), std::size_t(source.data.size()));
            // Content outside the list gives the same empty result; only a listed name such as
            // "cube" is also logged.
            if (std::find(previewShapes.begin(), previewShapes.end(), shape) != previewShapes.end())
                handlerLog.error(QStringLiteral("The preview shape '%1' is built as a USD stage, which this build does not have")
                                   .arg(QString::fromLatin1(source.data)));
            return {};
        }
        if (!loaders)
            return {};
        // QBuffer needs a non-const array that outlives it, hence the local copy. QByteArray
        // shares its data, so the copy itself duplicates no bytes.
        QByteArray bytes = source.data;
        QBuffer device(&bytes);
        return loadSceneFromDevice(*loaders, &device, source.format, options, progress);
    }
    if (!loaders)
        return {};
    QFile device(source.filePath);
    return loadSceneFromDevice(*loaders, &device, source.format, options, progress);
}

} // namespace Zelk::QLMDataControl
