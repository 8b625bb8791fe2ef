/*
 * Connects one resource of the data tree to the resolvers that read its file. Callers get the
 * listener through sGetListener(), which attaches it on first use, and then ask getResolver() for
 * a tile. The resolver table holds weak references, while usedResolvers holds strong ones for the
 * tiles in use and forwards their changes as contentChanged. A new path or source reaches the live
 * resolvers through onSourceChanged(). The static functions do a separate job: they find the
 * resource that a compositing node names in one of its parameters.
 */
#include "control/qlm/resources/ResourceListener.h"

#include "core/components/ComponentsTable.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/values/Parameter.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/parameters/AttributesController.h"
#include "control/qlm/resources/ResourceResolver.h"
#include "control/qlm/resources/UVTileUsageRecorder.h"
#include "control/qlm/resources/UdimTiles.h"

namespace Zelk::QLMDataControl {

using QLMData::Content::BinEmbedded;
using QLMData::Content::CompFilter;
using QLMData::Content::CompInputBridge;
using QLMData::Content::CompNode;
using QLMData::Content::ExternalCopy;
using QLMData::Content::Parameter;
using QLMData::Content::Resource;

namespace {

constexpr const char* bitmapResourcePath = "bitmapresourcepath";

} // namespace

ResourceListener::ResourceListener(const Resource& target)
    : resource(const_cast<Resource*>(&target))
    , tree(const_cast<QLMData::Content::Tree*>(static_cast<const QLMData::Content::Tree*>(&target.tree)))
    , attributesController(std::make_unique<AttributesController>(Data::DataPointerBox<QLMData::Content::Attributes>(
          const_cast<QLMData::Content::Attributes*>(static_cast<const QLMData::Content::Attributes*>(&target.attributes)))))
{
    Resource& object = *resource;
    // Path and source have a bridge each but end in the same handler, since either one can change
    // what getFilePath() answers.
    filePathListener.connect(this, &ResourceListener::onSourceChanged);
    object.filepath.addListener(&filePathListener);
    sourceListener.connect(this, &ResourceListener::onSourceChanged);
    object.source.addListener(&sourceListener);
    // One bridge serves both cooking attributes, so the signal does not tell which of them
    // changed.
    cookingListener.connect(this, &ResourceListener::onCookingAttributeChanged);
    object.cookedFormat.addListener(&cookingListener);
    object.cookedQuality.addListener(&cookingListener);

    if (!isUdim()) {
        // The single resolver lives as long as the listener.
        useTile(Core::UVTileCoordinate::invalid);
        return;
    }
    // Without a recorder no tile is held from here, and resolvers then live only as long as the
    // callers' handles. The signals are connected before the tiles already in use are replayed;
    // useTile() ignores a tile it already holds, so one reported both ways is kept once.
    if (const auto recorder = Core::ComponentsTable::get<UVTileUsageRecorder>()) {
        connect(recorder.data(), &UVTileUsageRecorder::signalUseTile, this, &ResourceListener::useTile);
        connect(recorder.data(), &UVTileUsageRecorder::signalUnuseTile, this, &ResourceListener::unuseTile);
        for (const Core::UVTileCoordinate& tile : recorder->getUsedTiles())
            useTile(tile);
    }
}

ResourceListener::~ResourceListener()
{
    // The resolvers go first: their changed signals hold lambdas that capture this, and a caller's
    // handle may outlive the listener.
    releaseAll();
    attributesController.reset();
    usedResolvers.clear();
}

ResourceListener* ResourceListener::sGetListener(const ResourceBox& box)
{
    if (!box || !box->isInDataTree())
        return nullptr;
    // Reusing the attached listener keeps one resolver table per resource; a second listener would
    // build its own resolvers for the same tiles.
    if (ResourceListener* existing = sFindListener(*box))
        return existing;
    auto* listener = new ResourceListener(*box);
    box->addListener(listener);
    return listener;
}

ResourceListener* ResourceListener::sFindListener(const Resource& object)
{
    for (const auto& entry : object.listenerEntries())
        if (auto* listener = dynamic_cast<ResourceListener*>(entry.listener.get()))
            return listener;
    return nullptr;
}

int ResourceListener::sGetSourceKind(const ResourceBox& box)
{
    // The null test must come first, because the cast below gives null both for no source and for
    // a source of another kind, and would answer 2 for a linked resource.
    if (!box->source.value())
        return 0;
    return box->source.valueAs<ExternalCopy>() ? 1 : 2;
}

// Resources referenced by compositing nodes ----------------------------------------------------

const char* ResourceListener::sGetFilterResourceParameterName(const CompFilter& filter)
{
    static const std::pair<const char*, const char*> table[] = {
        {"blend", "maskvectorresourcepath"},
        {"svg", "vectorresourcepath"},
        {"bitmap", bitmapResourcePath},
        {"text", "fontdata"},
    };
    // The filter's identifier picks the parameter: "svg" gives "vectorresourcepath", and an
    // identifier not in the table gives null, meaning that the node names no resource.
    const std::string& identifier = filter.filter.value();
    for (const auto& [kind, name] : table)
        if (identifier == kind)
            return name;
    return nullptr;
}

const char* ResourceListener::sGetResourceParameterName(const CompNode& node)
{
    const Data::BaseObject* implementation = node.compImplementation.value();
    if (const auto* filter = dynamic_cast<const CompFilter*>(implementation))
        return sGetFilterResourceParameterName(*filter);
    if (dynamic_cast<const CompInputBridge*>(implementation))
        return bitmapResourcePath;
    return nullptr;
}

const Parameter* ResourceListener::sGetResourceParameter(const CompNode& node)
{
    const char* name = sGetResourceParameterName(node);
    if (!name)
        return nullptr;
    const Data::BaseObject* implementation = node.compImplementation.value();
    const auto* filter = dynamic_cast<const CompFilter*>(implementation);
    // A name was found, so the implementation is one of two types: when it is not a filter it must
    // be the input bridge, and the static_cast holds. A new node type in
    // sGetResourceParameterName() needs its own case here.
    const QLMData::Content::FilterParamsList& parameters =
        filter ? filter->parameters : static_cast<const CompInputBridge*>(implementation)->parameters;
    for (const Data::BaseObject* child : parameters) {
        const auto* parameter = static_cast<const Parameter*>(child);
        // The first parameter with the name decides, even when its value turns out to be unusable;
        // later ones of the same name are not tried.
        if (parameter->name.value() != name)
            continue;
        // A function graph computes the value: it names no fixed resource.
        if (dynamic_cast<const QLMData::Content::FuncGraph*>(parameter->paramValue.value()))
            return nullptr;
        return parameter;
    }
    return nullptr;
}

std::optional<std::string> ResourceListener::sGetResourcePath(const NodeBox& node)
{
    if (!Data::isLiveObject(node.get()))
        return std::nullopt;
    // May be null, for a node that names no resource or whose value is a graph; the conditional
    // below turns that into no path.
    const Parameter* parameter = sGetResourceParameter(*node);
    // A constant of another type than text names nothing.
    const auto* text =
        parameter ? dynamic_cast<const QLMData::Content::ConstantValueString*>(parameter->paramValue.value()) : nullptr;
    if (!text)
        return std::nullopt;
    return text->value();
}

ResourceListener::ResourceBox ResourceListener::sGetNodeResource(const ObjectBox& root, const ObjectBox& object)
{
    if (auto* resource = dynamic_cast<Resource*>(object.get()))
        return ResourceBox(resource);
    auto* node = dynamic_cast<CompNode*>(object.get());
    if (!Data::isLiveObject(node))
        return {};
    // An empty text still counts as a path here; sResolveResource() then turns it into an empty
    // handle.
    const std::optional<std::string> path = sGetResourcePath(NodeBox(node));
    if (!path)
        return {};
    ResourceBox resource = sResolveResource(root, QString::fromStdString(*path));
    return Data::isLiveObject(resource.get()) ? resource : ResourceBox();
}

ResourceListener::ResourceBox ResourceListener::sResolveResource(const Data::BaseObject* root, const QString& url)
{
    if (url.isEmpty())
        return {};
    // The cast gives an empty handle when the URL leads to an object that is not a resource.
    return ResourceBox(dynamic_cast<Resource*>(PkgUrl::resolve(root, url).get()));
}

ResourceListener::ResourceBox ResourceListener::sResolveResource(const ObjectBox& root, const QString& url)
{
    return sResolveResource(root.get(), url);
}

bool ResourceListener::sIsResourceOfType(const ObjectBox& object, const std::string& type)
{
    auto* resource = dynamic_cast<Resource*>(object.get());
    if (!Data::isLiveObject(resource))
        return false;
    // Asking for the type attaches a listener to the resource when it has none yet.
    const ResourceListener* listener = sGetListener(ResourceBox(resource));
    return listener && listener->getType() == type;
}

bool ResourceListener::isLive() const
{
    return resource && resource->isInDataTree();
}

QString ResourceListener::getIdentifier() const
{
    return QString::fromStdString(resource->identifier.value());
}

uint32_t ResourceListener::getUid() const
{
    return resource->uid.value();
}

std::string ResourceListener::getType() const
{
    return resource->type.value();
}

QString ResourceListener::getFormat() const
{
    return QString::fromStdString(resource->format.value());
}

std::string ResourceListener::getColorSpace() const
{
    return resource->colorSpace.value();
}

bool ResourceListener::getPremultipliedAlpha() const
{
    return resource->premultipliedAlpha.value();
}

unsigned int ResourceListener::getCookedFormat() const
{
    return resource->cookedFormat.value();
}

float ResourceListener::getCookedQuality() const
{
    return resource->cookedQuality.value()[0];
}

QString ResourceListener::getFilePath() const
{
    // The source is looked at first, so while an external copy is set the resource's own path is
    // ignored, also by isUdim() and the tile searches.
    if (const auto* copy = resource->source.valueAs<ExternalCopy>())
        return QString::fromStdString(copy->filename.value());
    return QString::fromStdString(resource->filepath.value());
}

int ResourceListener::getSourceKind() const
{
    return sGetSourceKind(resource);
}

bool ResourceListener::hasSource() const
{
    return resource->source.value() != nullptr;
}

bool ResourceListener::isUdim() const
{
    // Tests the path in effect: "wood.$(UDIM).png" counts, "wood.1001.png" does not.
    return getFilePath().contains(QStringLiteral("$("));
}

ResolverHandle ResourceListener::getResolver(const Core::UVTileCoordinate& requested)
{
    // Without a variable in the path, each requested tile becomes the invalid one, so all callers
    // share a single resolver and table entry.
    const Core::UVTileCoordinate tile = isUdim() ? requested : Core::UVTileCoordinate::invalid;
    // Both levels are tested: the weak reference may have expired, or the handle may live on with
    // its resolver already reset.
    if (ResolverHandle cached = resolvers.value(tile).lock(); cached && *cached)
        return cached;
    auto handle = std::make_shared<std::unique_ptr<Resolver>>(std::make_unique<ResourceResolver>(resource, tile));
    // Only a weak reference is stored, so the returned handle keeps the resolver alive; a caller
    // that drops it at once loses the resolver unless usedResolvers holds it. A dead entry for the
    // tile is replaced.
    resolvers.insert(tile, handle);
    return handle;
}

bool ResourceListener::exists()
{
    // One tile file on disk is enough for a UDIM resource to exist.
    if (isUdim())
        return !getUdimTiles().isEmpty();
    auto* resolver = resolverAs<ResourceResolver>(getResolver(Core::UVTileCoordinate::invalid));
    return resolver && resolver->fileExists();
}

bool ResourceListener::reloadAll()
{
    purge();
    // Stays true when no resolver is alive, so having nothing to reload counts as success.
    bool all = true;
    for (const auto& weak : std::as_const(resolvers))
        if (auto* resolver = resolverAs<ResourceResolver>(weak.lock()))
            all = resolver->reload() && all;
    return all;
}

QList<Core::UVTileCoordinate> ResourceListener::getUdimTiles() const
{
    return findUdimTiles(getFilePath());
}

QStringList ResourceListener::getUdimFilePaths() const
{
    return findUdimFilePaths(getFilePath());
}

void ResourceListener::useTile(const Core::UVTileCoordinate& tile)
{
    if (!isLive())
        return;
    ResolverHandle handle = getResolver(tile);
    // Compares resolvers and not tiles, since different tiles can share one. A second entry would
    // also mean a second connection, and contentChanged would be emitted twice for one change.
    for (const ResolverHandle& used : usedResolvers)
        if (used && handle && used->get() == handle->get())
            return;
    usedResolvers.push_back(handle);
    // Ends with the resolver.
    (*handle)->changed.connect([this] { emit contentChanged(); });
}

void ResourceListener::unuseTile(const Core::UVTileCoordinate& tile)
{
    if (!isLive())
        return;
    const ResolverHandle handle = getResolver(tile);
    // Handles taken out are parked here and released when the function ends, so no resolver is
    // destroyed while the list is being walked.
    std::list<ResolverHandle> removed;
    for (auto it = usedResolvers.begin(); it != usedResolvers.end();) {
        const bool same = handle && *handle ? (*it && it->get() && (*it)->get() == handle->get()) : !(*it && *it->get());
        // The iterator steps on before its node moves; otherwise the loop would carry on inside
        // the other list.
        if (same)
            removed.splice(removed.end(), usedResolvers, it++);
        else
            ++it;
    }
}

void ResourceListener::onSourceChanged(const Data::DataMessage&)
{
    // A copy of the table, because code reached through changed() may call getResolver(), which
    // inserts into it and would upset a direct walk.
    const auto snapshot = resolvers.values();
    for (const auto& weak : snapshot) {
        auto* resolver = resolverAs<ResourceResolver>(weak.lock());
        if (!resolver)
            continue;
        // Unloading comes before the signal, so that whoever reads again on hearing it does not
        // get the bytes of the former file.
        resolver->unload(true);
        resolver->changed();
        resolver->startWatching();
    }
}

void ResourceListener::onCookingAttributeChanged(const Data::DataMessage&)
{
    emit cookingAttributeChanged();
}

void ResourceListener::purge()
{
    // Drops entries whose handle has expired or was emptied. erase() returns the next position, so
    // the iterator advances only when the entry stays.
    for (auto it = resolvers.begin(); it != resolvers.end();) {
        const ResolverHandle handle = it->lock();
        if (!handle || !*handle)
            it = resolvers.erase(it);
        else
            ++it;
    }
}

// Destroys every resolver still alive, even where callers still hold its handle.
void ResourceListener::releaseAll()
{
    for (const auto& weak : std::as_const(resolvers))
        if (const ResolverHandle handle = weak.lock())
            handle->reset();
    resolvers.clear();
}

} // namespace Zelk::QLMDataControl
