/*
 * Stores and restores a resource's scene information in its settings tree, next to a key that
 * identifies the scene file. A read succeeds only when the layout version and the key match the
 * file as it is now; a write builds the whole record in separate settings and then hands it to the
 * tree. The reading and writing helpers mirror each other's groups, arrays and value names, so a
 * change on one side needs the same change on the other. Each helper closes what it opens, which
 * leaves the caller's current group as it was.
 */
#include "scene/packages/SceneInfoCache.h"

#include "core/settings/ISettings.h"
#include "core/settings/VariantSettings.h"
#include "module/Value.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/controllers/elements/TreeController.h"
#include "control/qlm/resources/ResourceResolver.h"
#include "control/qlm/resources/UVSetMaterialMapController.h"

#include <QDateTime>
#include <QFileInfo>

namespace Zelk::QLMDataControl {

using SceneGraph::SceneInfo;

namespace {

// Compared for equality on reading, so a new number makes records stored under another one count
// as absent. Change it whenever the stored layout changes.
constexpr int layoutVersion = 3;
const TreePath cachePath{"sceneInfo"};

// The seven counts in the order of the stored layout.
struct CountField
{
    const char* key;
    std::uint64_t SceneInfo::*field;
};
// Reading and writing both loop over this table, so a count added here is handled in both
// directions.
constexpr CountField countFields[] = {
    {"vertexCount", &SceneInfo::vertexCount},
    {"faceCount", &SceneInfo::faceCount},
    {"usdGeomMeshCount", &SceneInfo::usdGeomMeshCount},
    {"usdGeomSubsetCount", &SceneInfo::usdGeomSubsetCount},
    {"usdCameraCount", &SceneInfo::usdCameraCount},
    {"usdLuxDomeLightCount", &SceneInfo::usdLuxDomeLightCount},
    {"usdOtherLightCount", &SceneInfo::usdOtherLightCount},
};

const Module::Type& colorType()
{
    static const Module::Type type(Module::KindColorRGBA);
    return type;
}

// Joins the tiles with single spaces, the text that readSceneInfo passes to parseUVTiles. An empty
// set gives an empty text.
QString tilesText(const SceneGraph::UVTileSet& tiles)
{
    QStringList texts;
    for (const Core::UVTileCoordinate& tile : tiles)
        texts.append(QString::fromStdString(tile.toString()));
    return texts.join(' ');
}

bool isLive(const ResourceSceneBox& resource)
{
    return resource && resource->isInDataTree();
}

// The resource's settings tree, through its resource listener.
TreeController treeOf(const ResourceSceneBox& resource)
{
    // Call only after isLive has succeeded, as the listener is used here without a test for null.
    return TreeController(ResourceListener::sGetListener(ResourceListener::ResourceBox(resource.get()))->getTree());
}

} // namespace

SceneInfoCacheKey::SceneInfoCacheKey(const QString& filePath)
{
    const QFileInfo file(filePath);
    // Only the last part of the path enters the key, so a file moved to another folder keeps its
    // record while size and time stay the same: "a/mesh.usd" and "b/mesh.usd" both give
    // "mesh.usd".
    fileName = file.fileName();
    fileSize = file.size();
    lastModifiedTime = file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
}

SceneInfoCacheKey::SceneInfoCacheKey(QString name, std::int64_t size, std::int64_t modified)
    : fileName(std::move(name)), fileSize(size), lastModifiedTime(modified)
{
}

QString getSceneFilePath(const ResourceSceneBox& resource)
{
    if (!isLive(resource))
        return {};
    ResourceListener* listener = ResourceListener::sGetListener(ResourceListener::ResourceBox(resource.get()));
    const ResolverHandle handle = listener ? listener->getResolver(Core::UVTileCoordinate::invalid) : ResolverHandle();
    const auto* resolver = resolverAs<ResourceResolver>(handle);
    // A resolver that is not a ResourceResolver comes back as null from resolverAs and gives an
    // empty path, like one that is not available.
    return resolver && resolver->isAvailable() ? resolver->getFilePath() : QString();
}

bool readCachedSceneInfo(SceneInfo& out, const ResourceSceneBox& resource)
{
    if (!isLive(resource))
        return false;
    const QString path = getSceneFilePath(resource);
    if (path.isEmpty())
        return false;
    const SceneInfoCacheKey current(path);
    const QSharedPointer<Core::ISettings> settings = treeOf(resource).getValues(cachePath);
    if (!settings)
        return false;
    settings->beginGroup("cachedSceneInfo");
    // A missing version reads as 0, which differs from the layout version, so a group without a
    // record fails here.
    if (settings->value("version", 0).toInt() != layoutVersion) {
        settings->endGroup();
        return false;
    }
    const SceneInfoCacheKey stored = readCacheKey(*settings);
    // Closed before the comparison, so that a key that does not match can return with the groups
    // balanced; the group is opened again for the record itself.
    settings->endGroup();
    if (stored != current)
        return false;
    settings->beginGroup("cachedSceneInfo");
    // Assigned only after version and key have matched, so a false result leaves the caller's
    // record unchanged.
    out = readSceneInfo(*settings);
    settings->endGroup();
    return true;
}

bool writeCachedSceneInfo(const ResourceSceneBox& resource, const SceneInfo& info, Data::ModificationContext* context)
{
    if (!isLive(resource))
        return false;
    const QString path = getSceneFilePath(resource);
    if (path.isEmpty())
        return false;
    const QSharedPointer<Core::ISettings> settings(new Core::VariantSettings(1));
    // Below the tree path "sceneInfo" the record holds cachedSceneInfo/version,
    // cachedSceneInfo/cacheKey and cachedSceneInfo/sceneInfo, the same places readCachedSceneInfo
    // looks in.
    settings->beginGroup("cachedSceneInfo");
    settings->setValue("version", layoutVersion);
    writeCacheKey(SceneInfoCacheKey(path), *settings);
    writeSceneInfo(info, *settings);
    settings->endGroup();
    TreeController tree = treeOf(resource);
    if (context)
        tree.setValues(settings, *context, cachePath, false);
    else
        tree.setValues(settings, cachePath, false);
    return true;
}

SceneInfo readSceneInfo(Core::ISettings& settings)
{
    SceneInfo info;
    settings.beginGroup("sceneInfo");
    for (const CountField& count : countFields)
        info.*count.field = settings.value(count.key, 0u).toUInt();
    info.metersPerSceneUnit = settings.value("metersPerSceneUnit", 0.0).toDouble();
    const int materials = settings.beginReadArray("materials");
    // A negative count would become a huge size when converted to size_t, so it is raised to 0
    // first: -1 reserves nothing, and the loop does not run.
    info.materials.reserve(std::size_t(std::max(materials, 0)));
    for (int i = 0; i < materials; ++i) {
        settings.setArrayIndex(i);
        auto definition = std::make_shared<SceneGraph::UserMaterialDefinition>(
            settings.value("materialId").toString().toStdString());
        // When the parsed value holds no ColorRGBA, the tag colour becomes unsetTagColor.
        const Module::Value color = Module::Value::fromString(settings.value("materialColor").toString().toStdString(), colorType());
        definition->tagColor = color.getPtr<Module::ColorRGBA>() ? *color.getPtr<Module::ColorRGBA>()
                                                                  : SceneGraph::SceneMaterialDefinition::unsetTagColor;
        definition->displayText = settings.value("materialLabel").toString();
        auto material = std::make_shared<SceneInfo::MaterialInfo>(std::move(definition));
        // Until the matching endArray, setArrayIndex applies to this inner array, so the
        // material's own values are read before it is opened.
        const int sets = settings.beginReadArray("uvTileSets");
        material->uvTileSets.reserve(std::size_t(std::max(sets, 0)));
        for (int j = 0; j < sets; ++j) {
            settings.setArrayIndex(j);
            // A stored text is outside input: tokens that are no tiles are skipped.
            const std::vector<Core::UVTileCoordinate> tiles = parseUVTiles(settings.value("uvTiles").toString().toStdString());
            // Added even when the text held no valid tile, so each UV set keeps its index: an
            // empty set 0 still leaves the next one at 1.
            material->uvTileSets.emplace_back(tiles.begin(), tiles.end());
        }
        settings.endArray();
        info.materials.push_back(std::move(material));
    }
    settings.endArray();
    settings.endGroup();
    return info;
}

void writeSceneInfo(const SceneInfo& info, Core::ISettings& settings)
{
    settings.beginGroup("sceneInfo");
    // Counts are stored with 32 bits although the fields have 64, so 4294967295 is the largest one
    // that comes back unchanged.
    for (const CountField& count : countFields)
        settings.setValue(count.key, quint32(info.*count.field));
    settings.setValue("metersPerSceneUnit", info.metersPerSceneUnit);
    settings.beginWriteArray("materials");
    for (std::size_t i = 0; i < info.materials.size(); ++i) {
        settings.setArrayIndex(int(i));
        const std::shared_ptr<SceneInfo::MaterialInfo>& material = info.materials[i];
        // A null material writes no values but still uses up its index, so with a null at 1 the
        // material at 2 is still written at 2.
        if (!material)
            continue;
        const auto& definition = material->definition;
        // A material without a definition is stored with an empty id, an empty label and the unset
        // colour. Reading builds a definition from these, so it does not come back as null.
        settings.setValue("materialId", QString::fromStdString(definition ? definition->materialID : std::string()));
        const Module::ColorRGBA color = definition ? definition->tagColor : SceneGraph::SceneMaterialDefinition::unsetTagColor;
        settings.setValue("materialColor", QString::fromStdString(Module::Value(color).toTypedString()));
        settings.setValue("materialLabel", definition ? definition->displayText : QString());
        settings.beginWriteArray("uvTileSets");
        for (std::size_t k = 0; k < material->uvTileSets.size(); ++k) {
            settings.setArrayIndex(int(k));
            settings.setValue("uvTiles", tilesText(material->uvTileSets[k]));
        }
        // The inner array has to be closed before the loop sets the next index, which is meant for
        // "materials".
        settings.endArray();
    }
    settings.endArray();
    settings.endGroup();
}

SceneInfoCacheKey readCacheKey(Core::ISettings& settings)
{
    settings.beginGroup("cacheKey");
    // Missing entries give an empty name and zeros, so a record without a key does not match a
    // file that has a name.
    SceneInfoCacheKey key(settings.value("fileName").toString(), settings.value("fileSize", 0).toLongLong(),
                          settings.value("lastModifiedTime", 0).toLongLong());
    settings.endGroup();
    return key;
}

void writeCacheKey(const SceneInfoCacheKey& key, Core::ISettings& settings)
{
    settings.beginGroup("cacheKey");
    settings.setValue("fileName", key.fileName);
    // Size and time are stored as whole 64-bit numbers because the key is compared exactly: a file
    // saved one millisecond later no longer matches.
    settings.setValue("fileSize", qint64(key.fileSize));
    settings.setValue("lastModifiedTime", qint64(key.lastModifiedTime));
    settings.endGroup();
}

} // namespace Zelk::QLMDataControl
