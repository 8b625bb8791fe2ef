// Graph variables, sizes and UV tiles of live compositing graphs: option texts, the tiles a
// graph covers in a scene's UV set material maps, the usage record, and invalidations that
// cross instance nodes.
#include "ControlTestSupport.h"

#include "data/object/NodeInstancePath.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Options.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/ElementDescriptions.h"
#include "control/qlm/values/GraphInputDefaults.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/packages/PackageQueries.h"
#include "control/qlm/packages/PackageStateListener.h"
#include "control/qlm/controllers/functions/FuncNodeController.h"
#include "control/qlm/connections/OutputForwarder.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/SettingsComponent.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"
#include "control/qlm/controllers/parameters/OptionsController.h"
#include "control/qlm/controllers/elements/TreeController.h"
#include "control/qlm/controllers/graphs/SubGraphListener.h"
#include "control/qlm/resources/SceneTileSource.h"
#include "control/qlm/resources/UVSetMaterialMapController.h"
#include "control/qlm/resources/UVTileProvider.h"
#include "control/qlm/resources/UVTileUsageRecorder.h"
#include "control/updaters/framework/UpdaterFileWriters.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <boost/signals2/connection.hpp>

#include <set>
#include <string>
#include <vector>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Core::UVTileCoordinate;
using Zelk::Data::DataPointerBox;

namespace {

using Tiles = std::vector<UVTileCoordinate>;

// The tiles a fake scene's meshes use, per material name and UV set.
class FakeSceneTiles : public QObject, public SceneTileSource
{
public:
    // The tiles are given out of order on purpose, so a caller that promises sorted tiles has to
    // sort them. Only UV sets 0 and 1 of "body" have tiles; any other request gets an empty list.
    Tiles sceneTiles(const ResourceScene&, const std::string& material, std::size_t uvSet) override
    {
        return material == "body" && uvSet < 2 ? Tiles{{2, 0}, {0, 0}, {1, 0}} : Tiles{};
    }
};

// Once added to the components table, this switches in-context edition on for the rest of a test.
class InContextEdition : public SettingsComponent
{
public:
    bool isInContextEditionEnabled() const override { return true; }
};

// Opens the live_graph package and offers shortcuts to its graphs, their controllers and the UV
// set maps of its scene. Edits made through the helpers are recorded, so undoAll can take them
// back.
class LiveGraphTest : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // canonicalFilePath gives an empty string for a file that does not exist, so a missing
        // fixture shows up as a failed load below.
        const QString path = QFileInfo(QDir(QString::fromStdString(VornikTest::dataDir())).filePath(
                                           QStringLiteral("qlm/functions/live_graph.qlm")))
                                 .canonicalFilePath();
        Refs loaded;
        ASSERT_EQ(load(loaded, {path}), 0);
        package = openPackage("live_graph");
        ASSERT_TRUE(package);
        // Leaves the record empty, so command counts in the tests start at zero.
        commands.clear();
    }

    template <class T>
    T* at(const QString& path) const
    {
        // Gives null both when the path leads nowhere and when the object found is of another
        // type. Callers that are not sure of the path must check.
        return dynamic_cast<T*>(PkgUrl::resolve(package.get(), PkgUrl::prefix() + path).get());
    }
    CompGraphController* controller(const QString& path) const
    {
        return GraphControllerListener::sGetCompGraphController(DataPointerBox<Graph>(at<Graph>(path)));
    }
    UVSetMaterialMap* map(std::size_t uvSet) const
    {
        // Takes the first material of the scene, the one the tests know as "body". The argument is
        // the index of the UV set's map within it.
        auto* material = static_cast<SceneMaterialMapEntry*>(at<ResourceScene>("scene")->sceneMaterialMap.itemAt(0));
        return material->uvSetMaterialMapList.itemAt(uvSet);
    }
    // Replaces the entries of the first map: (tiles, graph URL) pairs.
    void setEntries(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        UVSetMaterialMap* first = map(0);
        // Clearing and refilling happen in one modification, so the whole replacement is a single
        // command and listeners see it as one edit.
        edit([&](Zelk::Data::ModificationContext& context) {
            first->entries.clear(context);
            for (const auto& [tiles, url] : entries) {
                auto* entry = new UVSetMaterialMapEntry;
                // The fields are filled before the entry joins the list, so they need no history
                // of their own: undoing the insertion removes the entry with its values.
                entry->uvTiles.setValueWithoutHistory(tiles);
                entry->material.qlmGraphUrl.setValueWithoutHistory(url);
                first->entries.pushBack(context, entry);
            }
        });
    }
    // The uids of the graph's node controllers invalidated while change runs.
    static std::vector<unsigned int> invalidatedBy(CompGraphController& graph, const std::function<void()>& change)
    {
        // A set, because a node may be invalidated more than once during one change and should be
        // listed once.
        std::set<const NodeController*> hit;
        // The scoped connections end when the function returns. They are declared after the set
        // their callbacks write to, so they are cut before it is destroyed.
        std::vector<boost::signals2::scoped_connection> connections;
        for (NodeController* node : graph.getNodeControllers())
            connections.emplace_back(static_cast<BaseNodeController*>(node)->invalidatedSignal.connect(
                [&hit, node](const InvalidationContext&) { hit.insert(node); }));
        change();
        std::vector<unsigned int> uids;
        // Going through the controllers again lists the uids in the graph's own order, whatever
        // order the signals came in. The expected lists can then be compared directly.
        for (NodeController* node : graph.getNodeControllers())
            if (hit.count(node))
                uids.push_back(node->getUid());
        return uids;
    }

    PackageBox package;
};

TEST_F(LiveGraphTest, OptionTextsOfTheTileAndTheParentSize)
{
    CompGraphController* graph = controller("live");
    ASSERT_NE(graph, nullptr);
    // A tile needs two numbers around an "x". What follows a complete pair is ignored, so "1x2x3"
    // reads as 1, 2, and a leading space is accepted. "all" is matched in lower case only, and a
    // number too large for the coordinate makes the text invalid instead of wrapping.
    const struct
    {
        const char* text;
        UVTileCoordinate tile;
    } tiles[] = {
        {"1x0", {1, 0}}, {"", UVTileCoordinate::invalid}, {"all", UVTileCoordinate::all}, {"1x", UVTileCoordinate::invalid},
        {"x1", UVTileCoordinate::invalid}, {"1x2x3", {1, 2}}, {" 2x3", {2, 3}}, {"ALL", UVTileCoordinate::invalid},
        {"junk", UVTileCoordinate::invalid}, {"99999999999x0", UVTileCoordinate::invalid},
    };
    for (const auto& row : tiles) {
        graph->getOptionsController()->setOption(QStringLiteral("uvTile"), QString::fromLatin1(row.text));
        EXPECT_EQ(graph->getUVTile(), row.tile) << row.text;
    }
    // Sizes are read more strictly than tiles: "1x2x3" is refused here, as is a negative part.
    // "0x0" is a readable size of zero and differs from the default QSize(), which is -1 by -1 and
    // stands for no size.
    const struct
    {
        const char* text;
        QSize size;
    } sizes[] = {
        {"2048x1024", QSize(2048, 1024)}, {"2048", QSize()}, {"2048x", QSize()}, {"1x2x3", QSize()}, {"0x0", QSize(0, 0)}, {"-1x4", QSize()},
    };
    for (const auto& row : sizes) {
        graph->getOptionsController()->setOption(QStringLiteral("defaultParentSize"), QString::fromLatin1(row.text));
        EXPECT_EQ(graph->getDefaultParentSize(), row.size) << row.text;
    }
}

TEST_F(LiveGraphTest, SettersWriteOnlyWhatChangesAndUndo)
{
    CompGraphController* graph = controller("live");
    ASSERT_NE(graph, nullptr);
    // None of these three calls may run a command. The tile is already 1x0, and neither 0 by 0 nor
    // an invalid size is written over the stored 256 by 128.
    graph->setUVTile({1, 0}); // already the graph's tile
    graph->setDefaultParentSize(QSize(0, 0));
    graph->setDefaultParentSize(QSize());
    EXPECT_TRUE(commands.empty());
    // Setting the invalid tile removes the option instead of storing a text for it, and that
    // removal is the first recorded command.
    graph->setUVTile(UVTileCoordinate::invalid);
    EXPECT_FALSE(graph->getOptionsController()->findOption(QStringLiteral("uvTile"))) << "none is no option";
    EXPECT_EQ(graph->getUVTile(), UVTileCoordinate::invalid);
    // One zero side is enough to be written, unlike 0 by 0 above, and it reads back as "0x16".
    graph->setDefaultParentSize(QSize(0, 16));
    EXPECT_EQ(graph->getOptionsController()->getOption(QStringLiteral("defaultParentSize")).toString(), QStringLiteral("0x16"));
    // The path forms act on the graph holding the path's outermost node.
    const Zelk::Data::NodeInstancePath path(at<Graph>("live")->compNodes.itemAt(0));
    setUVTile(path, UVTileCoordinate::all);
    EXPECT_EQ(graph->getOptionsController()->getOption(QStringLiteral("uvTile")).toString(), QStringLiteral("all"));
    EXPECT_EQ(getDefaultParentSize(path), QSize(0, 16));
    // The three commands are the removal of the tile, the new size and the tile "all". Undoing
    // them last first leads from "all" over no tile back to 1x0, and the size back to 256 by 128.
    EXPECT_EQ(commands.size(), 3u);
    undoAll();
    EXPECT_EQ(graph->getUVTile(), (UVTileCoordinate{1, 0}));
    EXPECT_EQ(graph->getDefaultParentSize(), QSize(256, 128));
    // An empty path leads to no graph, so the answer is the invalid size rather than a default.
    EXPECT_EQ(getDefaultParentSize(Zelk::Data::NodeInstancePath()), QSize());
}

TEST_F(LiveGraphTest, TileUsageIsCountedPerGraphController)
{
    // The recorder is registered before the tiles are set, so the changes below find it in the
    // table.
    Zelk::Core::ComponentsTable::instance()->add(new UVTileUsageRecorder);
    const auto recorder = Zelk::Core::ComponentsTable::get<UVTileUsageRecorder>();
    std::vector<std::string> told;
    // Declared after the list the callbacks write to, so it is destroyed first and cuts the
    // connections while the list still exists.
    const QObject scope; // the connections end with the test
    QObject::connect(recorder.data(), &UVTileUsageRecorder::signalUseTile, &scope,
                     [&told](UVTileCoordinate tile) { told.push_back("use " + tile.toString()); });
    QObject::connect(recorder.data(), &UVTileUsageRecorder::signalUnuseTile, &scope,
                     [&told](UVTileCoordinate tile) { told.push_back("unuse " + tile.toString()); });
    CompGraphController* live = controller("live");
    CompGraphController* edit = controller("inner_edit");
    ASSERT_TRUE(live && edit);
    edit->setUVTile({1, 0});
    live->setUVTile(UVTileCoordinate::all); // recorded as (0, 0)
    // The complete sequence is fixed, including the repeated use of 0x0 after it was released.
    // Counting use against unuse leaves one user for each of the two tiles.
    EXPECT_EQ(told, (std::vector<std::string>{"use 1x0", "use 0x0", "unuse 0x0", "use 0x0"}));
    told.clear();
    // Here the other graph covers 0x0, so this graph is the last user of 1x0. Leaving that tile is
    // told before the new one is taken.
    edit->setUVTile({2, 0});
    EXPECT_EQ(told, (std::vector<std::string>{"unuse 1x0", "use 2x0"}));
}

TEST_F(LiveGraphTest, TilesOfAGraphInAMap)
{
    // The scene's tiles now come from the fake: 0x0, 1x0 and 2x0 for the material used here.
    Zelk::Core::ComponentsTable::instance()->add(new FakeSceneTiles);
    // With a graph URL this gives the tiles assigned to that graph. An empty URL asks for the
    // scene's tiles instead, whatever the entries say.
    const auto tilesOf = [this](const std::string& url, std::size_t uvSet = 0) {
        return UVTileProvider::collectUVTiles(UVTileProvider::MapBox(map(uvSet)), url);
    };
    // In the first row "all" means the scene's three tiles minus 1x0, which is listed for the
    // other graph, so 0x0 and 2x0 remain. In the second, 1x0 comes before 0x1 because the result
    // is ordered by row first, and 1x0 appears once although two entries of the same graph name
    // it. In the third, both graphs list 1x0, so it goes to neither and "all" leaves only 0x0.
    const struct
    {
        std::vector<std::pair<std::string, std::string>> entries;
        Tiles a, b, everyTile;
    } cases[] = {
        {{{"all", "pkg:///a"}, {"1x0", "pkg:///b"}}, {{0, 0}, {2, 0}}, {{1, 0}}, {{0, 0}, {1, 0}, {2, 0}}},
        // Listed tiles stay although no mesh uses them; rows come in order.
        {{{"0x0 5x5", "pkg:///a"}, {"0x1 1x0", "pkg:///b"}, {"1x0", "pkg:///b"}}, {{0, 0}, {5, 5}}, {{1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {2, 0}}},
        // A tile listed for two graphs belongs to neither; the other graph's "all" takes nothing.
        {{{"1x0 2x0", "pkg:///a"}, {"1x0 all", "pkg:///b"}}, {{2, 0}}, {{0, 0}}, {{0, 0}, {1, 0}, {2, 0}}},
        // "all" beside explicit tiles is exactly the scene's tiles.
        {{{"all 7x7", "pkg:///a"}}, {{0, 0}, {1, 0}, {2, 0}}, {}, {{0, 0}, {1, 0}, {2, 0}}},
        // Unreadable tokens are skipped; URLs match byte for byte.
        {{{"1xq 3x0 junk 9999999999x1", "pkg:///a"}, {"4x0", "pkg:///A"}}, {{3, 0}}, {}, {{0, 0}, {1, 0}, {2, 0}}},
        {{}, {}, {}, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const auto& c : cases) {
        setEntries(c.entries);
        EXPECT_EQ(tilesOf("pkg:///a"), c.a) << c.entries.size();
        EXPECT_EQ(tilesOf("pkg:///b"), c.b) << c.entries.size();
        // The scene's tiles are the same in each row, which shows that the entries have no
        // influence on them.
        EXPECT_EQ(tilesOf(""), c.everyTile) << c.entries.size();
    }
    // The third map lies beyond the material's UV sets: "all" yields nothing, listed tiles stay.
    UVSetMaterialMap* third = map(2);
    edit([third](Zelk::Data::ModificationContext& context) {
        // Both entries go into a map that the fake scene has no tiles for, each under its own URL
        // so they can be asked for separately.
        for (const char* tiles : {"all", "4x4"}) {
            auto* entry = new UVSetMaterialMapEntry;
            entry->uvTiles.setValueWithoutHistory(tiles);
            // The loop variable is a plain character pointer, so one side is made a string to
            // compare the texts and not the addresses.
            entry->material.qlmGraphUrl.setValueWithoutHistory(tiles == std::string("all") ? "pkg:///a" : "pkg:///b");
            third->entries.pushBack(context, entry);
        }
    });
    EXPECT_EQ(tilesOf("pkg:///a", 2), Tiles{});
    EXPECT_EQ(tilesOf("pkg:///b", 2), (Tiles{{4, 4}}));

    // A provider recomputes on edits of the map and of the scene's UDIM flag, and tells only
    // real changes.
    setEntries({{"1x0", "pkg:///a"}});
    UVTileProvider provider(UVTileProvider::MapBox(map(0)), "pkg:///a");
    int changes = 0;
    provider.uvTilesChanged.connect([&changes] { ++changes; });
    // This first read computes the tiles and keeps them. The update that follows finds the same
    // list and stays silent.
    EXPECT_EQ(provider.getUVTiles(), (Tiles{{1, 0}}));
    provider.update();
    EXPECT_EQ(changes, 0) << "the cache was filled by getUVTiles";
    auto* scene = at<ResourceScene>("scene");
    // Turning the flag off empties the list from 1x0 to nothing, one real change. It is an edit of
    // the scene and not of the map, so the provider has to follow both.
    edit([scene](Zelk::Data::ModificationContext& context) { scene->isUdim.setValue(context, false); });
    EXPECT_EQ(provider.getUVTiles(), Tiles{});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tilesOf(""), Tiles{}) << "a scene that is not UDIM covers no tile";
    // The map does change here, but the computed list is empty before and after, so the counter
    // stays at one.
    UVSetMaterialMapController(UVSetMaterialMapController::MapBox(map(0))).setUVTileAssignation({5, 0}, QStringLiteral("pkg:///a"));
    EXPECT_EQ(changes, 1) << "still nothing on a scene that is not UDIM";
}

TEST_F(LiveGraphTest, MapEditsAreUndoableCommands)
{
    // The start has two entries for 1x0 alone and one entry holding two tiles, to show which entry
    // an assignment picks. Clearing the commands afterwards keeps this setup out of the undo
    // below.
    setEntries({{"1x0", "pkg:///a"}, {"2x0 3x0", "pkg:///b"}, {"1x0", "pkg:///c"}});
    commands.clear();
    UVSetMaterialMapController controller(UVSetMaterialMapController::MapBox(map(0)));
    int told = 0;
    controller.mapModified.connect([&told](const Zelk::Data::DataMessage&) { ++told; });
    // Entry 0 gets the new URL, while entry 2, which also holds just 1x0, keeps its own. Tile 2x0
    // shares its entry with 3x0, so that entry is left alone and a fourth one is added. The
    // invalid tile changes nothing.
    controller.setUVTileAssignation({1, 0}, QStringLiteral("pkg:///d")); // the first single-tile entry
    controller.setUVTileAssignation({2, 0}, QStringLiteral("pkg:///e")); // not alone in its entry: appended
    controller.setUVTileAssignation(UVTileCoordinate::invalid, QStringLiteral("pkg:///f"));
    ASSERT_EQ(map(0)->entries.size(), 4u);
    const auto urlOf = [this](std::size_t index) {
        return UVSetMaterialMapEntryController(UVSetMaterialMapEntryController::EntryBox(map(0)->entries.itemAt(index))).getQLMGraphUrl();
    };
    EXPECT_EQ(urlOf(0), "pkg:///d");
    EXPECT_EQ(urlOf(2), "pkg:///c");
    EXPECT_EQ(urlOf(3), "pkg:///e");
    EXPECT_EQ(map(0)->entries.itemAt(3)->uvTiles.value(), "2x0");
    UVSetMaterialMapEntryController entry(UVSetMaterialMapEntryController::EntryBox(map(0)->entries.itemAt(1)));
    // The values equal the stored ones. The setters still answer true, so the result means that
    // the value holds, not that something was written.
    EXPECT_TRUE(entry.setUVTiles({{2, 0}, {3, 0}}));
    EXPECT_TRUE(entry.setQLMGraphUrl("pkg:///b"));
    EXPECT_EQ(commands.size(), 2u) << "unchanged values run no command";
    // The new list is stored as "3x0 all", in the order given. "all" is then found as an element
    // of its own, and 2x0 is not reported although "all" is present.
    EXPECT_TRUE(entry.setUVTiles({{3, 0}, UVTileCoordinate::all}));
    EXPECT_EQ(map(0)->entries.itemAt(1)->uvTiles.value(), "3x0 all");
    EXPECT_TRUE(entry.hasUVTile(UVTileCoordinate::all));
    EXPECT_FALSE(entry.hasUVTile({2, 0}));
    EXPECT_GT(told, 0);
    // Starts at a value the map does not have, so reading 0 afterwards proves that the call wrote
    // it.
    std::size_t index = 9;
    QString name;
    EXPECT_TRUE(controller.getUVSetIndex(index) && controller.getSceneMaterialName(name));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(name, QStringLiteral("body"));
    // The four entries now name four different graphs, so each of them counts as unique.
    EXPECT_EQ(controller.getUniqueGraphEntries().size(), 4u);
    // Three commands are taken back: the reassignment, the added entry and the tile list. The
    // setup stays, since it is no longer in the list.
    undoAll();
    EXPECT_EQ(map(0)->entries.size(), 3u);
    EXPECT_EQ(urlOf(0), "pkg:///a");
    EXPECT_EQ(map(0)->entries.itemAt(1)->uvTiles.value(), "2x0 3x0");
}

TEST_F(LiveGraphTest, ChooseUVTilePrefersTheGraphsTile)
{
    // No scene source is registered in this test, and none is needed, because explicitly listed
    // tiles do not depend on the meshes.
    setEntries({{"0x0 1x0", "pkg:///live"}});
    Graph* live = at<Graph>("live");
    CompGraphController* graph = controller("live");
    ASSERT_NE(graph, nullptr);
    const Zelk::Data::NodeInstancePath path(live->compNodes.itemAt(0), {}, map(0));
    const UVTileCoordinate fallback{7, 7};
    // The graph's own tile 1x0 is among its two tiles in the map, so it is chosen over the first
    // one.
    EXPECT_EQ(chooseUVTile(path, fallback), (UVTileCoordinate{1, 0}));
    // The graph now names 2x0, which the map does not assign to it. The choice falls to the first
    // assigned tile, 0x0, and not to the fallback.
    graph->setUVTile({2, 0});
    EXPECT_EQ(chooseUVTile(path, fallback), (UVTileCoordinate{0, 0}));
    EXPECT_EQ(chooseUVTile(Zelk::Data::NodeInstancePath(live->compNodes.itemAt(0)), fallback), fallback) << "no map";
    EXPECT_EQ(chooseUVTile(Zelk::Data::NodeInstancePath(nullptr, {}, map(0)), fallback), fallback) << "no graph";
    // Seen through an instance node, the outermost graph's tiles count.
    CompGraphController* inner = controller("inner_udim");
    ASSERT_NE(inner, nullptr);
    // The path starts in the inner graph and passes through an instance node of the outer one. The
    // map names only the outer graph, so an answer other than the fallback shows that the outer
    // graph was looked up.
    const Zelk::Data::NodeInstancePath nested(at<Graph>("inner_udim")->compNodes.itemAt(0),
                                              {Zelk::Data::NodeInstancePath::Box(live->compNodes.itemAt(4))}, map(0));
    EXPECT_EQ(chooseUVTile(nested, fallback), (UVTileCoordinate{0, 0}));
}

// The getters of a variable in the functions of the graph's node parameters, by uid.
TEST_F(LiveGraphTest, FunctionNodesUsingAVariableAreFoundInTheNodesParameters)
{
    CompGraphController* live = controller("live");
    ASSERT_NE(live, nullptr);
    // Collects uids in the order the search returns them. Comparing complete lists also catches a
    // node that is reported twice or wrongly.
    const auto uids = [live](const char* variable) {
        std::vector<unsigned int> found;
        for (const FuncNodeController* node : live->getFunctionNodesUsingVariable(variable))
            found.push_back(node->getUid());
        return found;
    };
    EXPECT_EQ(uids("scale"), std::vector<unsigned int>{1200});
    EXPECT_EQ(uids("$uvtile"), std::vector<unsigned int>{1000});
    EXPECT_EQ(uids("$physicalsize"), std::vector<unsigned int>{1100});
    EXPECT_TRUE(uids("other").empty());
}

TEST_F(LiveGraphTest, InvalidationsCrossInstanceNodesBothWays)
{
    // Two graphs are instanced by the live one: node 7 refers to the graph held in edit and node 5
    // to the one held in udim.
    CompGraphController* live = controller("live");
    CompGraphController* edit = controller("inner_edit");
    CompGraphController* udim = controller("inner_udim");
    ASSERT_TRUE(live && edit && udim);
    // The lookup is by uid. The cast gives null if node 7 is no instance node, which the assertion
    // below catches.
    auto* instance = dynamic_cast<CompInstanceNodeController*>(live->getNodeController(7u));
    ASSERT_NE(instance, nullptr);
    // Returns a callback that invalidates node 1 of the given graph, so that the same trigger can
    // be used on either inner graph.
    const auto editInner = [](CompGraphController* graph) {
        return [graph] { static_cast<BaseNodeController*>(graph->getNodeController(1u))->invalidate(); };
    };
    // From the instanced graph back to the instance node and what it feeds.
    EXPECT_EQ(invalidatedBy(*live, editInner(edit)), (std::vector<unsigned int>{7, 8, 93}));
    // Into the instanced graph only with in-context edition on.
    const auto touchInstance = [instance] { instance->invalidate(); };
    // Before the settings component is registered, touching the instance leaves the inner graph
    // alone. Afterwards the same call reaches its nodes 1 and 90, so the setting is read at the
    // time of the invalidation.
    EXPECT_EQ(invalidatedBy(*edit, touchInstance), std::vector<unsigned int>{});
    Zelk::Core::ComponentsTable::instance()->add(new InContextEdition);
    EXPECT_EQ(invalidatedBy(*edit, touchInstance), (std::vector<unsigned int>{1, 90}));
    // Once the instance designates another graph, the former one no longer reaches it.
    auto* compInstance = static_cast<CompNode*>(instance->getNode().get())->compImplementation.valueAs<CompInstance>();
    // Records the kind and the object of each notice. The path edit below must give exactly one,
    // of kind 0, for the instance node itself.
    std::vector<std::pair<int, const Zelk::Data::BaseObject*>> rebuilt;
    const boost::signals2::scoped_connection rebuilds = SubGraphListener::sGetOrCreate(instance->getNode().get())->subGraphChangedSignal.connect(
        [&rebuilt](const SubGraphChangeDesc& change) { rebuilt.emplace_back(change.kind, change.object.get()); });
    // The qualified call is needed because a local variable named edit hides the fixture's method
    // here.
    this->edit([compInstance](Zelk::Data::ModificationContext& context) { compInstance->path.setValue(context, "pkg:///inner_udim"); });
    // The reference must be up to date as soon as the edit has run, without reloading the package.
    EXPECT_EQ(instance->getReferencedGraphController(), udim);
    EXPECT_EQ(rebuilt, (std::vector<std::pair<int, const Zelk::Data::BaseObject*>>{{0, instance->getNode().get()}}));
    // Node 7 has left its former graph, so a change there reaches nothing in the live graph. A
    // change in the new one arrives through nodes 5 and 7 together and gives the union of both
    // nodes and what they feed.
    EXPECT_EQ(invalidatedBy(*live, editInner(edit)), std::vector<unsigned int>{});
    // Node 5 instanced that graph already.
    EXPECT_EQ(invalidatedBy(*live, editInner(udim)), (std::vector<unsigned int>{5, 6, 7, 8, 92, 93}));
}

TEST_F(LiveGraphTest, InstanceCyclesEndOnVariableChanges)
{
    Refs loaded;
    // Loading instance cycles must succeed first. The test is then about walks through instances
    // that come to an end.
    ASSERT_EQ(load(loaded, {fixture("graphs/loop_a.qlm")}), 0);
    for (const char* name : {"g", "self"}) {
        const PackageBox loop = openPackage("loop_a");
        auto* graph = dynamic_cast<Graph*>(PkgUrl::resolve(loop.get(), PkgUrl::prefix() + name).get());
        CompGraphController* controller = GraphControllerListener::sGetCompGraphController(DataPointerBox<Graph>(graph));
        ASSERT_NE(controller, nullptr) << name;
        // A tile change is passed on along the instances. With a cycle, this call returns only if
        // graphs already visited are not entered again.
        controller->setUVTile({4, 0});
        for (NodeController* node : controller->getNodeControllers()) {
            // These queries are made for the nodes of a cyclic graph, so they too have to stop,
            // and here they find no use.
            EXPECT_FALSE(nodeUsesVariable("$uvtile", node));
            EXPECT_FALSE(nodeUsesUdimResource(node));
        }
        EXPECT_EQ(controller->getUVTile(), (UVTileCoordinate{4, 0}));
    }
}

TEST_F(LiveGraphTest, ADisabledNodesOutputIsForwardedThroughItsRouting)
{
    // Node 2 (a Dot, output 21) reads node 1's output 11 on its input "input".
    auto* dot = static_cast<Node*>(at<Graph>("live")->compNodes.itemAt(1));
    // Makes sure that the second item really is node 2, which the uids in the table depend on.
    ASSERT_EQ(dot->uid.value(), 2u);
    using DisableNodeHelper::OutputForwarder;
    // A forwarded output ends at node 1, output 11. Where the routing gives no source, the answer
    // stays with the dot and its own output 21.
    const struct
    {
        const char* what;
        std::vector<RoutingSpec> routings;
        // The output uid the forwarder observes. With 0 it takes the output of the first routing,
        // 21 in that row.
        unsigned int watched;
        unsigned int node, output;
    } cases[] = {
        {"routed output", {{"input", 21}}, 21, 1, 11},
        {"output 0 follows the first routing", {{"input", 21}}, 0, 1, 11},
        {"no routing for the output", {{"input", 99}}, 21, 2, 21},
        {"a routed input without link", {{"nothing", 21}}, 21, 2, 21},
    };
    for (const auto& c : cases) {
        // A new forwarder is made for each row while the node is enabled, so every row starts from
        // the dot itself.
        OutputForwarder forwarder{OutputForwarder::NodeBox(dot), c.watched};
        int told = 0;
        QObject::connect(&forwarder, &OutputForwarder::forwardedOutputChanged, [&told] { ++told; });
        EXPECT_EQ(forwarder.getForwardedOutput().node.get(), dot) << c.what;
        // The signal is expected only if the answer changes. For the last two rows disabling
        // leaves the dot as the answer, so expected is 0.
        edit([&](Zelk::Data::ModificationContext& context) { disableNode(context, dot, c.routings); });
        const OutputForwarder::ForwardedOutput forwarded = forwarder.getForwardedOutput();
        EXPECT_EQ(forwarded.node->uid.value(), c.node) << c.what;
        EXPECT_EQ(forwarded.outputUid, c.output) << c.what;
        const int expected = c.node == 2 ? 0 : 1;
        EXPECT_EQ(told, expected) << c.what;
        // Enabling restores the node for the next row. A forwarded output moves back to the dot,
        // which is a second signal, so the count becomes 2, or stays 0 where nothing was
        // forwarded.
        edit([&](Zelk::Data::ModificationContext& context) { enableNode(context, dot); });
        EXPECT_EQ(forwarder.getForwardedOutput().node.get(), dot) << c.what;
        EXPECT_EQ(told, 2 * expected) << c.what;
    }
}

TEST(GraphInputDefaults, OnePrimaryInputRuleAndTypeDefaults)
{
    // Inputs (uid, type): 1 float, 2 greyscale, 3 colour, 4 colour-or-float.
    const std::vector<std::pair<unsigned int, unsigned int>> inputs{{1, 0x100}, {2, 0x2}, {3, 0x1}, {4, 0x101}};
    // A stored uid is kept if it names an image input, so 3 and 4 stay. With nothing stored, with
    // the float input 1 or with the unknown uid 9, the first image input is used, which is 2. A
    // graph without inputs gives 0, even when 3 is stored.
    const struct
    {
        unsigned int stored;
        bool withInputs;
        unsigned int primary;
    } cases[] = {
        {0, true, 2}, {3, true, 3}, {4, true, 4}, {1, true, 2} /* not an image input */, {9, true, 2} /* missing */,
        {0, false, 0}, {3, false, 0},
    };
    for (const auto& c : cases) {
        // The graph belongs to no package, which shows that the rule needs nothing beyond the
        // graph's own data.
        Graph graph;
        if (c.withInputs)
            for (const auto& [uid, type] : inputs) {
                auto* input = new ParamInput;
                input->uid.setValueWithoutHistory(uid);
                input->type.setValueWithoutHistory(type);
                graph.paraminputs.pushBackWithoutHistory(input);
            }
        graph.primaryInput.setValueWithoutHistory(c.stored);
        EXPECT_EQ(getGraphPrimaryInputUid(graph), c.primary) << c.stored << (c.withInputs ? "" : " without inputs");
        EXPECT_EQ(CompGraphController::primaryInputUidOf(graph), c.primary) << "the controller reads the same rule";
    }
    // any_cast throws if the held type is another one, so each of these lines checks the exact
    // type along with the value.
    EXPECT_EQ(boost::any_cast<std::string>(makeDefaultValueForType(0x8001)), "");
    using Float4 = Zelk::Data::Vec<float, 4>;
    using Float1 = Zelk::Data::Vec<float, 1>;
    using Int3 = Zelk::Data::Vec<int, 3>;
    EXPECT_EQ(boost::any_cast<Float4>(makeDefaultValueForType(0x801)), (Float4{{0, 0, 0, 0}}));
    EXPECT_EQ(boost::any_cast<Float1>(makeDefaultValueForType(0x102)), (Float1{{0}}));
    // This type starts with ones instead of zeros, unlike the vector types above.
    EXPECT_EQ(boost::any_cast<Int3>(makeDefaultValueForType(0x44)), (Int3{{1, 1, 1}}));
    EXPECT_FALSE(boost::any_cast<bool>(makeDefaultValueForType(0x4)));
    // A type without a known default gives an empty value, which callers have to test before
    // casting.
    EXPECT_TRUE(makeDefaultValueForType(0x10000).empty());
}

TEST_F(LiveGraphTest, ReadOnlyPackagesAreToldByTheirFileStatus)
{
    using ObjectBox = Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>;
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("protected.qlm"));
    QByteArray text;
    {
        QFile source(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/qlm/functions/live_graph.qlm"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // The copy gets another name so that it can be open beside the original and be found by
        // its own identifier.
        text = source.readAll().replace("live_graph", "protected");
    }
    {
        QFile target(copy);
        // The file is opened in a block of its own, so it is flushed and closed before its
        // permissions change and the package is loaded.
        ASSERT_TRUE(target.open(QIODevice::WriteOnly) && target.write(text) == text.size());
    }
    // No write bit is left for anyone. The answer tested below follows these bits, not what the
    // current user would be able to do.
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther));
    Refs loaded;
    ASSERT_EQ(load(loaded, {copy}), 0);
    const PackageBox readOnly = openPackage("protected");
    ASSERT_TRUE(readOnly);
    Graph* live = at<Graph>("live");
    EXPECT_FALSE(isPackageReadOnly(ObjectBox(live->compNodes.itemAt(0))));
    EXPECT_TRUE(isPackageReadOnly(ObjectBox(readOnly->content.at(0)))) << "even for a user who may write it";
    // An empty box belongs to no package and counts as not read-only, as does the graph without a
    // package further down.
    EXPECT_FALSE(isPackageReadOnly(ObjectBox()));
    // The read-only flag of the package's state listener answers true whatever the file says.
    PackageStateListener* state = PackageStateListener::sGetListener(*package);
    // The other bit is set here and in the second assignment, so only the read-only flag differs
    // between the two answers.
    state->flags = PackageStateListener::ReadOnlyFlag | 1;
    EXPECT_TRUE(isPackageReadOnly(ObjectBox(live->compNodes.itemAt(0))));
    state->flags = 1;
    EXPECT_FALSE(isPackageReadOnly(ObjectBox(live->compNodes.itemAt(0))));
    Graph loose;
    EXPECT_FALSE(isPackageReadOnly(ObjectBox(&loose)));
    EXPECT_FALSE(hasCompiledGraph(ObjectBox(live->compNodes.itemAt(0))));
    EXPECT_FALSE(hasCompiledGraph(ObjectBox(package.get())));
}

TEST_F(LiveGraphTest, PackageStateTellsTheFirstChangeOnce)
{
    // The listener belongs to the package: asking with the reference and asking with a box give
    // the same object, and an empty box gives null.
    PackageStateListener* state = PackageStateListener::sGetListener(*package);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(PackageStateListener::sGetListener(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(package.get())), state);
    EXPECT_EQ(PackageStateListener::sGetListener(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>()), nullptr);
    std::vector<bool> told;
    const boost::signals2::scoped_connection connection = state->modifiedChanged.connect([&told](bool value) { told.push_back(value); });
    CompGraphController* graph = controller("live");
    ASSERT_NE(graph, nullptr);
    // The first edit tells true, while the second finds the package already modified and tells
    // nothing. Of the two resets only the first tells false, and the size edit tells true again,
    // which makes true, false, true.
    graph->setUVTile({3, 0});
    graph->setUVTile({4, 0});
    state->setModified(false);
    state->setModified(false);
    graph->setDefaultParentSize(QSize(8, 8));
    EXPECT_EQ(told, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(state->isModified());
}

TEST(UpdaterFileWriters, ReportFailuresAndLeaveNothingHalfWritten)
{
    using namespace Zelk::QLMDataControl::UpdaterTools;
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath(QStringLiteral("package.qlm"));
    EXPECT_TRUE(writeBytesToFile(target, "first"));
    QBuffer device;
    device.setData("second");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // The device is moved on purpose. A writer that continued from there would store only "ond",
    // so the full text shows that it starts again at the beginning.
    device.seek(3);
    EXPECT_TRUE(writeDeviceToFile(target, &device));
    EXPECT_EQ(device.pos(), 0) << "left at its start";
    // A file that cannot be opened gives a marker text, so it is not mistaken for an empty file.
    const auto contentOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    EXPECT_EQ(contentOf(target), QByteArray("second"));

    // A folder nobody may write to (the mode bits hold also for a root user through the
    // missing folder below it): the write fails and the former file stays.
    const QString locked = QDir(folder.path()).filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const QString inside = QDir(locked).filePath(QStringLiteral("package.qlm"));
    // Permission bits do not stop every user. Where the folder still counts as writable, the two
    // checks below would not hold and are left out.
    const bool rootMayWrite = QFileInfo(locked).isWritable();
    if (!rootMayWrite) {
        EXPECT_FALSE(writeBytesToFile(inside, "third"));
        EXPECT_FALSE(QFile::exists(inside));
    }
    // The writers do not create missing folders, so both forms fail here, whichever user runs the
    // test.
    EXPECT_FALSE(writeBytesToFile(QDir(folder.path()).filePath(QStringLiteral("missing/package.qlm")), "third"));
    EXPECT_FALSE(writeDeviceToFile(QDir(folder.path()).filePath(QStringLiteral("missing/package.qlm")), &device));
    EXPECT_FALSE(writeBytesToFile(folder.path(), "a folder is no file"));
    // After all the failed writes the earlier file still has its last good content.
    EXPECT_EQ(contentOf(target), QByteArray("second"));
    // Gives the folder its write bit back before the temporary directory is removed at the end of
    // the test.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(LiveGraphTest, OptionsByGraphUrlAreUndoableEdits)
{
    // Kept in a variable because the options controller is returned by reference and is used until
    // the end of the test.
    UVSetMaterialMapController mapController(UVSetMaterialMapController::MapBox(map(0)));
    OptionsByUrlMapController& options = mapController.getOptionsController();
    ASSERT_TRUE(options.isValid());
    // A URL without an entry gives null instead of creating one; only addOptions adds entries.
    EXPECT_EQ(options.getOptions(QStringLiteral("pkg:///live")), nullptr);
    std::unique_ptr<TreeController> tree = options.addOptions(QStringLiteral("pkg:///live"));
    ASSERT_NE(tree, nullptr);
    tree->setValueStr("tiling", "2");
    // A second entry for the same URL is appended; lookups, and so the answer, keep finding
    // the first one.
    options.addOptions(QStringLiteral("pkg:///live"))->setValueStr("tiling", "3");
    // URLs are matched with their case, so this spelling becomes an entry of its own.
    options.addOptions(QStringLiteral("pkg:///Live"));
    EXPECT_EQ(options.getUrls(), (std::vector<QString>{"pkg:///live", "pkg:///live", "pkg:///Live"}));
    // The second addOptions call answered with the tree of the first entry, so its "3" replaced
    // the "2" there and the new entry stayed empty. The check after the removal confirms this.
    EXPECT_EQ(options.getOptions(QStringLiteral("pkg:///live"))->getValueStr("tiling"), "3");
    // Removes only the first entry with this URL, so one of the two remains. The unknown URL below
    // is ignored.
    options.removeOptions(QStringLiteral("pkg:///live"));
    options.removeOptions(QStringLiteral("pkg:///none"));
    EXPECT_EQ(options.getUrls(), (std::vector<QString>{"pkg:///live", "pkg:///Live"}));
    EXPECT_EQ(options.getOptions(QStringLiteral("pkg:///live"))->getValueStr("tiling"), "") << "the second entry now";
    // Adding entries, setting values and removing are all recorded, so going back through them
    // ends with no entries.
    undoAll();
    EXPECT_TRUE(options.getUrls().empty());
}

// A map entry tells its graph's record, the package file and folder path as its help text;
// a URL that names no open graph keeps only that text.
TEST_F(LiveGraphTest, MapEntriesDescribeTheirGraph)
{
    // The URL is taken from the object itself, so the entry names the graph exactly as the lookup
    // expects it.
    const std::string url = PkgUrl::fromObject(at<Graph>("live")).toStdString();
    setEntries({{"0x0", url}, {"1x0", "pkg:///nowhere"}});
    const auto describe = [this](int index) {
        return describeElement(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(map(0)->entries.itemAt(index)));
    };
    const Zelk::QLMData::ElementHelp named = describe(0);
    EXPECT_EQ(named.title, QStringLiteral("Graph"));
    EXPECT_EQ(named.identifier, QStringLiteral("live"));
    EXPECT_EQ(named.help, QStringLiteral("<p><b>Package:</b> live_graph.qlm<br><b>Path:</b> /</p>"));
    const Zelk::QLMData::ElementHelp nowhere = describe(1);
    EXPECT_EQ(nowhere.title, QString());
    // For a graph that is not found the frame of the help text stays, with an empty package name
    // and the root path.
    EXPECT_EQ(nowhere.help, QStringLiteral("<p><b>Package:</b> <br><b>Path:</b> /</p>"));
}

} // namespace
