/*
 * Checks how the information and UV tiles of a scene resource are stored, held in memory and
 * dropped, and how its handler follows the resource. The fixture copies a small package to a
 * temporary folder, loads it and can add a scene registry whose loader plug-in only records
 * requests. A stored record sits in the resource's tree and counts only while its layout version
 * and its key of the scene file match. The listener keeps its own copy in memory until the
 * registry invalidates the scene's id. Tests therefore rewrite the record or the file first and
 * invalidate afterwards, as a rewritten record alone does not reach that copy.
 */
#include "tests/control/qlm/ControlTestSupport.h"
#include "tests/scene/SceneLogCapture.h"
#include "tests/support/DataCopy.h"

#include "core/settings/ISettings.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/controllers/elements/TreeController.h"
#include "control/qlm/resources/UVTileProvider.h"
#include "scene/packages/ResourceSceneHandler.h"
#include "scene/packages/ResourceSceneListener.h"
#include "scene/packages/ResourceSceneTiles.h"
#include "scene/packages/StoredSceneTiles.h"
#include "scene/packages/SceneInfoCache.h"
#include "scene/graph/Scene.h"
#include "scene/load/SceneLoader.h"
#include "scene/load/SceneMgr.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace Zelk::QLMDataControl;
using Zelk::Core::UVTileCoordinate;
using Zelk::QLMData::Content::ResourceScene;
using Zelk::QLMData::Content::SceneMaterialMapEntry;
using Zelk::SceneGraph::SceneInfo;

namespace {

using Tiles = std::vector<UVTileCoordinate>;

// A loader plug-in that reads every format and records what it was handed.
class RecordingPlugin : public Zelk::SceneLoad::SceneLoaderPlugin
{
public:
    // Each query is noted before it is accepted, so an empty list shows that no loader was even
    // asked.
    bool canLoad(const QByteArray& format, const Zelk::SceneGraph::SceneOptions&) override
    {
        formats.append(format);
        return true;
    }
    Zelk::SceneLoad::SceneLoader* createLoader(QIODevice* device, const QByteArray&) override
    {
        // The cast tells a scene read from disk from one held in memory: a QFile is noted by its
        // path, any other device as "buffer".
        const auto* file = qobject_cast<QFile*>(device);
        devices.append(file ? file->fileName() : QStringLiteral("buffer"));
        // Reads nothing from the device and returns a new scene made from the options alone, so
        // the bytes in the test's scene file need not be a valid model.
        struct Loader : Zelk::SceneLoad::SceneLoader
        {
            Zelk::SceneGraph::Scene* load(const Zelk::SceneGraph::SceneOptions& options, Zelk::Core::AbstractProgressManager*) override
            {
                return new Zelk::SceneGraph::Scene(options);
            }
        };
        // The plug-in keeps no pointer to the loader; releasing it is up to the caller.
        return new Loader;
    }
    QList<QByteArray> formats;
    QStringList devices;
};

// Scene information of one material "body" with the tiles 0x0, 1x0 and 2x0 in UV set 0.
SceneInfo bodyInfo()
{
    SceneInfo info;
    info.vertexCount = (std::uint64_t(1) << 32) + 8; // stored as its low 32 bits
    info.faceCount = 6;
    info.metersPerSceneUnit = 0.01;
    auto body = std::make_shared<Zelk::SceneGraph::UserMaterialDefinition>("body");
    body->tagColor = Zelk::Module::ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f);
    body->displayText = QStringLiteral("Body");
    auto material = std::make_shared<SceneInfo::MaterialInfo>(body);
    // The tiles are given out of order on purpose, as the stored text and the values read back are
    // both expected in ascending order. The second UV set is empty but still counts as a set, so
    // two sets must come back.
    material->uvTileSets = {{{2, 0}, {0, 0}, {1, 0}}, {}};
    info.materials = {material, nullptr};
    return info;
}

class ResourceSceneTest : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // A private copy: the tests change the scene file.
        ASSERT_TRUE(VornikTest::copyDataFolder(QStringLiteral("qlm/scene"), QDir(temp.path())));
        Refs loaded;
        ASSERT_EQ(load(loaded, {temp.filePath(QStringLiteral("scenes.qlm"))}), 0);
        package = openPackage("scenes");
        ASSERT_TRUE(package);
        // Drops whatever loading has recorded, so that a test comparing command texts sees only
        // the commands it caused itself.
        commands.clear();
    }

    ResourceSceneListener::ResourceSceneBox scene(const std::string& identifier) const
    {
        // Goes through the package's direct content only. The cast skips resources of other kinds,
        // so an equal identifier on one of those does not match. The first match wins, and without
        // one the box is empty.
        for (auto* child : package->content)
            if (auto* found = dynamic_cast<ResourceScene*>(child); found && found->identifier.value() == identifier)
                return ResourceSceneListener::ResourceSceneBox(found);
        return {};
    }

    // A scene registry with the recording plug-in, registered as a host would.
    QSharedPointer<Zelk::SceneLoad::SceneMgr> registerSceneRegistry()
    {
        // Kept in a member as well as in the registry, so that a test can hand the same loaders to
        // a handler it builds itself.
        loaders = QSharedPointer<Zelk::SceneLoad::SceneLoaderMgr>::create();
        loaders->plugins.push_back(&plugin);
        return Zelk::Core::ComponentsTable::instance()->add(new Zelk::SceneLoad::SceneMgr(loaders));
    }

    std::vector<std::string> commandTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& command : commands)
            texts.push_back(command->getName().toStdString());
        return texts;
    }

    // Reads straight from the resource's tree, past the copy the listener holds in memory, so it
    // shows what was really written. Keys are relative to the "sceneInfo" node.
    QString storedText(const ResourceSceneListener::ResourceSceneBox& resource, const QString& key) const
    {
        TreeController tree(ResourceListener::sGetListener(ResourceListener::ResourceBox(resource.get()))->getTree());
        return tree.getValues({"sceneInfo"})->value(key).toString();
    }

    QTemporaryDir temp;
    PackageBox package;
    // The loader registry holds a plain pointer to this object. It is declared before that
    // registry's member and so is destroyed after it.
    RecordingPlugin plugin;
    QSharedPointer<Zelk::SceneLoad::SceneLoaderMgr> loaders;
};

TEST_F(ResourceSceneTest, ListenersAreOnePerResourceUnderTheirSceneIdentifier)
{
    const auto box = scene("box");
    // findListener only looks, while sGetListener creates on first use. The order matters: once
    // sGetListener has run, this check could no longer see a resource without a listener.
    EXPECT_EQ(ResourceSceneListener::findListener(box), nullptr);
    ResourceSceneListener* listener = ResourceSceneListener::sGetListener(box);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(ResourceSceneListener::sGetListener(box), listener);
    EXPECT_EQ(ResourceSceneListener::findListener(box), listener);
    // Other tests pass this id to the registry as literal text, so a change in its form has to be
    // made there too.
    EXPECT_EQ(listener->getSceneId(), "{scenes}/7");
    EXPECT_EQ(makeSceneId(scene("shape")), "{scenes}/8");
    EXPECT_EQ(makeSceneId({}), "");

    EXPECT_TRUE(listener->isUdim());
    // The setter works through a single command, which is why undoAll can bring the old value
    // back.
    listener->setIsUdim(false);
    EXPECT_EQ(commandTexts(), std::vector<std::string>{"Set whether Mesh is Udim"});
    EXPECT_FALSE(listener->isUdim());
    undoAll();
    EXPECT_TRUE(listener->isUdim());
}

TEST_F(ResourceSceneTest, SceneInformationIsKeptInTheResourceTreeForItsFile)
{
    const auto box = scene("box");
    EXPECT_EQ(getSceneFilePath(box), temp.filePath(QStringLiteral("scene_files/box.fbx")));
    EXPECT_EQ(getSceneFilePath(scene("shape")), QString()) << "embedded: no file";

    // Without a scene registry the first read stores the default record.
    ResourceSceneListener* listener = ResourceSceneListener::sGetListener(box);
    // Held by reference, so that the address can be compared with that of the second read.
    const SceneInfo& first = listener->getSceneInfo();
    EXPECT_EQ(first.vertexCount, 0u);
    EXPECT_TRUE(first.materials.empty());
    EXPECT_EQ(commandTexts().back(), "Write new Tree values");
    EXPECT_EQ(storedText(box, "cachedSceneInfo/version"), "3");
    EXPECT_EQ(storedText(box, "cachedSceneInfo/cacheKey/fileName"), "box.fbx");
    // The length in bytes of box.fbx as it lies in the test data; editing that file means changing
    // this number.
    EXPECT_EQ(storedText(box, "cachedSceneInfo/cacheKey/fileSize"), "19");
    const std::size_t written = commands.size();
    // The same address and an unchanged command count together show that the second call neither
    // read the tree again nor wrote to it.
    EXPECT_EQ(&listener->getSceneInfo(), &first) << "served from memory";
    EXPECT_EQ(commands.size(), written);

    // A record with materials comes back whole; counts keep their low 32 bits.
    ASSERT_TRUE(writeCachedSceneInfo(box, bodyInfo(), nullptr));
    EXPECT_EQ(storedText(box, "cachedSceneInfo/sceneInfo/materials/size"), "2") << "a null entry still counts";
    // Stored lists count from 1, so materials/1 is materials[0] in memory, and uvTileSets/1 is UV
    // set 0.
    EXPECT_EQ(storedText(box, "cachedSceneInfo/sceneInfo/materials/1/materialColor"), "ColorRGBA(1,0.5,0.25,1)");
    EXPECT_EQ(storedText(box, "cachedSceneInfo/sceneInfo/materials/1/uvTileSets/1/uvTiles"), "0x0 1x0 2x0");
    SceneInfo read;
    ASSERT_TRUE(readCachedSceneInfo(read, box));
    // 2^32 + 8 loses its upper half and leaves 8.
    EXPECT_EQ(read.vertexCount, 8u);
    EXPECT_EQ(read.faceCount, 6u);
    EXPECT_EQ(read.metersPerSceneUnit, 0.01);
    ASSERT_EQ(read.materials.size(), 2u);
    ASSERT_TRUE(read.materials[0] && read.materials[0]->definition);
    EXPECT_EQ(read.materials[0]->definition->materialID, "body");
    EXPECT_EQ(read.materials[0]->definition->displayText, QStringLiteral("Body"));
    EXPECT_TRUE(read.materials[0]->definition->tagColor == Zelk::Module::ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    ASSERT_EQ(read.materials[0]->uvTileSets.size(), 2u);
    // Copied into a vector so that the order of the tiles is compared as well as their number.
    EXPECT_EQ(Tiles(read.materials[0]->uvTileSets[0].begin(), read.materials[0]->uvTileSets[0].end()),
              (Tiles{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_TRUE(read.materials[1]->definition->materialID.empty()) << "the null entry reads as an empty material";

    // Stored texts are outside input: a colour that does not parse is unset, tile tokens that
    // are no tiles are skipped.
    TreeController tree(ResourceListener::sGetListener(ResourceListener::ResourceBox(box.get()))->getTree());
    // Changes made through this view land in the tree, and readCachedSceneInfo sees them at its
    // next call, as it does not go through the listener's memory.
    const auto view = tree.getValues({"sceneInfo"});
    view->setValue(QStringLiteral("cachedSceneInfo/sceneInfo/materials/1/materialColor"), QStringLiteral("red"));
    // Of the five tokens only 1x1 and 0x1 are tiles, and they come back in ascending order as 0x1,
    // 1x1. "junk" and "2xq" lack a number, and 9999999999 does not fit into 32 bits. One bad token
    // does not spoil the others.
    view->setValue(QStringLiteral("cachedSceneInfo/sceneInfo/materials/1/uvTileSets/1/uvTiles"),
                   QStringLiteral("1x1 junk 2xq 9999999999x0 0x1"));
    ASSERT_TRUE(readCachedSceneInfo(read, box));
    EXPECT_FALSE(read.materials[0]->definition->hasTagColor());
    EXPECT_EQ(Tiles(read.materials[0]->uvTileSets[0].begin(), read.materials[0]->uvTileSets[0].end()),
              (Tiles{{0, 1}, {1, 1}}));

    // Another layout version, or the file changed: a miss that leaves out untouched.
    SceneInfo untouched;
    untouched.faceCount = 77;
    view->setValue(QStringLiteral("cachedSceneInfo/version"), QStringLiteral("2"));
    EXPECT_FALSE(readCachedSceneInfo(untouched, box));
    // Putting the version back and reading successfully shows that the version alone caused the
    // miss. The next miss can then only come from the changed file.
    view->setValue(QStringLiteral("cachedSceneInfo/version"), QStringLiteral("3"));
    ASSERT_TRUE(readCachedSceneInfo(read, box));
    QFile file(temp.filePath(QStringLiteral("scene_files/box.fbx")));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("one more face\n");
    // Closing writes out the buffered bytes, so the file has its new size on disk before the next
    // read compares it with the key.
    file.close();
    EXPECT_FALSE(readCachedSceneInfo(untouched, box));
    EXPECT_EQ(untouched.faceCount, 77u);
    EXPECT_FALSE(writeCachedSceneInfo(scene("shape"), bodyInfo(), nullptr)) << "no file, nothing written";
}

TEST_F(ResourceSceneTest, RegistryInvalidationsDropTheRecordOfTheirSceneOnly)
{
    const auto registry = registerSceneRegistry();
    const auto box = scene("box");
    ResourceSceneListener* listener = ResourceSceneListener::sGetListener(box);
    ASSERT_TRUE(registry->getSceneHandler("{scenes}/7"));
    int invalidations = 0;
    // The scoped connection ends with the test, so the lambda cannot be called once the local
    // counter it refers to is gone.
    const boost::signals2::scoped_connection counting = listener->sceneInfoInvalidated.connect([&] { ++invalidations; });

    ASSERT_TRUE(writeCachedSceneInfo(box, bodyInfo(), nullptr));
    EXPECT_EQ(listener->getSceneInfo().faceCount, 6u) << "the stored record, without loading";
    EXPECT_TRUE(plugin.formats.empty());
    // Another scene's id: the listener of "{scenes}/7" has to ignore it.
    registry->invalidateScene("{scenes}/8");
    EXPECT_EQ(invalidations, 0);
    // Storing an empty record makes the two sources tell apart: 6 faces can now come only from
    // memory, 0 only from the tree. The listener answers 6 until its scene is invalidated, then 0.
    ASSERT_TRUE(writeCachedSceneInfo(box, SceneInfo(), nullptr));
    EXPECT_EQ(listener->getSceneInfo().faceCount, 6u) << "kept in memory";
    registry->invalidateScene("{scenes}/7");
    EXPECT_EQ(invalidations, 1);
    EXPECT_EQ(listener->getSceneInfo().faceCount, 0u) << "read again from the tree";

    // A miss loads the scene through the resource's handler; its information needs a stage, so
    // the record stays the default one and is not stored.
    QFile file(temp.filePath(QStringLiteral("scene_files/box.fbx")));
    // Two things are needed to force a load: the extra byte makes the stored record miss, and the
    // invalidation below empties the listener's memory. With either one missing, the listener
    // could answer without the loaders.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("x");
    file.close();
    registry->invalidateScene("{scenes}/7");
    EXPECT_EQ(invalidations, 2);
    const std::size_t before = commands.size();
    // Has to exist before the read below, which is the call that logs the error.
    const VornikTest::SceneLogCapture log;
    EXPECT_EQ(listener->getSceneInfo().faceCount, 0u);
    EXPECT_EQ(log.recorder->messages,
              (QList<VornikTest::LoggedMessage>{{Zelk::Core::Log::Error, QStringLiteral("SceneGraph"),
                                                 QStringLiteral("The information of scene '{scenes}/7' is read from its USD "
                                                                "stage, which this build does not have")}}));
    // One query for "fbx" and one opened device show that the file did go through the loader. The
    // default record thus comes from the absent stage, not from a load that never started.
    EXPECT_EQ(plugin.formats, QList<QByteArray>{"fbx"});
    EXPECT_EQ(plugin.devices, QStringList{temp.filePath(QStringLiteral("scene_files/box.fbx"))});
    EXPECT_EQ(commands.size(), before);
    SceneInfo read;
    // The old record still does not match the longer file, and no new one has taken its place.
    EXPECT_FALSE(readCachedSceneInfo(read, box));
}

TEST_F(ResourceSceneTest, TheTileProviderReadsTheScenesTiles)
{
    // collectUVTiles takes no tile source as an argument, so the source is registered as a
    // component before the first call.
    Zelk::Core::ComponentsTable::instance()->add(new ResourceSceneTiles);
    const auto registry = registerSceneRegistry();
    const auto box = scene("box");
    ASSERT_TRUE(writeCachedSceneInfo(box, bodyInfo(), nullptr));
    // The cast is unchecked and both lists are read at index 0, so the test package must keep a
    // material entry with at least one UV set map for "box".
    auto* material = static_cast<SceneMaterialMapEntry*>(box->sceneMaterialMap.itemAt(0));
    const UVTileProvider::MapBox map(material->uvSetMaterialMapList.itemAt(0));
    // The package splits the tiles of UV set 0 between two materials: 0x0 and 2x0 go to the first,
    // 1x0 to the second.
    EXPECT_EQ(UVTileProvider::collectUVTiles(map, "pkg:///a"), (Tiles{{0, 0}, {2, 0}}));
    EXPECT_EQ(UVTileProvider::collectUVTiles(map, "pkg:///b"), (Tiles{{1, 0}}));
    EXPECT_EQ(UVTileProvider::collectUVTiles(map, ""), (Tiles{{0, 0}, {1, 0}, {2, 0}}));

    // A provider recomputes when the scene's information is dropped, until it is gone.
    {
        UVTileProvider provider(map, "pkg:///a");
        EXPECT_EQ(provider.getUVTiles(), (Tiles{{0, 0}, {2, 0}}));
        int changes = 0;
        provider.uvTilesChanged.connect([&] { ++changes; });
        // bodyInfo builds new material objects on each call, so widening this one leaves the
        // record written earlier alone.
        SceneInfo wider = bodyInfo();
        wider.materials[0]->uvTileSets[0].insert({3, 0});
        // Writing the record signals nothing by itself. The provider hears of the wider set only
        // through the invalidation below, after which 3x0 joins 0x0 and 2x0.
        ASSERT_TRUE(writeCachedSceneInfo(box, wider, nullptr));
        EXPECT_EQ(changes, 0);
        registry->invalidateScene("{scenes}/7");
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(provider.getUVTiles(), (Tiles{{0, 0}, {2, 0}, {3, 0}}));
    }
    const int connected = int(ResourceSceneListener::findListener(box)->sceneInfoInvalidated.num_slots());
    EXPECT_EQ(connected, 0) << "the provider's connection ended with it";
    // The provider and its change counter have left their scope, so a connection still alive here
    // would call into dead objects.
    registry->invalidateScene("{scenes}/7");
}

// The program's source: the stored record alone, without a scene registry; the record of a
// scene file that changed since counts for nothing.
TEST_F(ResourceSceneTest, TheProgramsTileSourceReadsTheStoredTiles)
{
    Zelk::Core::ComponentsTable::instance()->add(new StoredSceneTiles);
    const auto box = scene("box");
    auto* material = static_cast<SceneMaterialMapEntry*>(box->sceneMaterialMap.itemAt(0));
    const UVTileProvider::MapBox map(material->uvSetMaterialMapList.itemAt(0));
    // A second object beside the registered one. Both give matching answers because they depend on
    // the record in the resource's tree and not on anything stored in the source.
    StoredSceneTiles source;
    EXPECT_EQ(UVTileProvider::collectUVTiles(map, ""), Tiles{}) << "nothing stored";
    EXPECT_FALSE(source.knowsSceneTiles(*box));
    ASSERT_TRUE(writeCachedSceneInfo(box, bodyInfo(), nullptr));
    EXPECT_TRUE(source.knowsSceneTiles(*box));
    EXPECT_EQ(UVTileProvider::collectUVTiles(map, "pkg:///a"), (Tiles{{0, 0}, {2, 0}}));
    EXPECT_EQ(UVTileProvider::collectUVTiles(map, ""), (Tiles{{0, 0}, {1, 0}, {2, 0}}));
    QFile file(temp.filePath(QStringLiteral("scene_files/box.fbx")));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("x");
    file.close();
    // No invalidation was needed for this: unlike the listener, the source checks the record
    // against the file at the time of the call.
    EXPECT_EQ(UVTileProvider::collectUVTiles(map, ""), Tiles{});
    EXPECT_FALSE(source.knowsSceneTiles(*box)) << "the record is of the file as it was";
}

TEST_F(ResourceSceneTest, HandlersHashLoadAndFollowTheirResource)
{
    const auto registry = registerSceneRegistry();
    const auto box = scene("box");
    // Creates the listener before the handler is asked for; the test itself registers no handler
    // under "{scenes}/7".
    ResourceSceneListener::sGetListener(box);
    // The cast gives null if a handler of another kind is registered under this id, and the next
    // check then stops the test.
    const auto handler = std::dynamic_pointer_cast<ResourceSceneHandler>(registry->getSceneHandler("{scenes}/7"));
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->isValid());
    QFile file(temp.filePath(QStringLiteral("scene_files/box.fbx")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::uint64_t hash = handler->getContentHash();
    EXPECT_EQ(hash, Zelk::SceneLoad::hashSceneContent(file.readAll()));
    // 0 is the answer for a missing file further down, so a real file has to give something else.
    EXPECT_NE(hash, 0u);
    EXPECT_FALSE(handler->loadScene({}, nullptr, nullptr)) << "no loader registry";

    // The isUdim flag goes onto the loaded scene without a new version.
    const auto loaded = registry->getScene("{scenes}/7", nullptr);
    ASSERT_TRUE(loaded);
    int versions = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(handler.get(), &Zelk::SceneLoad::SceneHandler::newVersionAvailable, &scope, [&] { ++versions; });
    // loaded was handed out before this change, so the flag must arrive on that same object. The
    // content hash stays as it was, as the flag is not part of the file's bytes.
    ResourceSceneListener::findListener(box)->setIsUdim(false);
    EXPECT_FALSE(loaded->isUdim());
    EXPECT_FALSE(handler->getSourceState().isUdim);
    EXPECT_EQ(handler->getContentHash(), hash);
    EXPECT_EQ(versions, 0);

    // A new file path is a new version, announced once.
    const QString other = temp.filePath(QStringLiteral("scene_files/other.fbx"));
    // No file exists at this path, yet the handler still takes it over and announces it; only the
    // hash shows that there is nothing to read.
    edit([&](Zelk::Data::ModificationContext& context) { box->filepath.setValue(context, other.toStdString()); });
    EXPECT_EQ(versions, 1);
    EXPECT_EQ(handler->getSourceState().filePath, other);
    EXPECT_EQ(handler->getContentHash(), 0u) << "a missing file";

    // An embedded preview shape: this build has none, so one error line and no scene.
    ResourceSceneHandler shape(scene("shape"));
    EXPECT_TRUE(shape.getSourceState().hasSource);
    EXPECT_EQ(shape.getSourceState().data, QByteArray("sphere"));
    EXPECT_EQ(shape.getContentHash(), Zelk::SceneLoad::hashSceneContent("sphere"));
    // The earlier load of the box has filled this list, which would hide whether the shape reached
    // the loaders.
    plugin.formats.clear();
    const VornikTest::SceneLogCapture log;
    // Real loaders are passed here, so the failure cannot be put down to a missing loader registry
    // as in the call above.
    EXPECT_FALSE(shape.loadScene({}, loaders, nullptr));
    EXPECT_TRUE(plugin.formats.empty()) << "preview shapes never reach the loaders";
    // A captured line begins with the number of its log level, so the level is filled in from the
    // enumerator.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("%1 SceneGraph: The preview shape 'sphere' is built as a USD stage, "
                                                      "which this build does not have")
                                           .arg(Zelk::Core::Log::Error)});
}

} // namespace
