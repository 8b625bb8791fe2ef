// Each provider's finding on the right object under its key, with its text and type, and
// gone once its cause is mended (an edit, an undo, a restored file).
#include "ErrorsTestSupport.h"

#include "colour/ColorManagementEngineProvider.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/errors/FontUtils.h"
#include "tests/colour/TestColourEngine.h"

#include <QFile>
#include <QTemporaryDir>

using namespace VornikTest;
using Zelk::Core::Msg;
using namespace Zelk::QLMData::Content;
using namespace Zelk::QLMDataControl::Errors;

namespace {

// Stands in for the application's colour engine provider; a test adds it to the components table,
// where the colour space check can reach it.
class EngineProvider : public QObject, public Zelk::QLMDataControl::IColorManagementEngineProvider
{
public:
    std::shared_ptr<Zelk::ColorManagement::ColorManagementEngine> getColorManagementEngine() override { return engine; }
    // Kept as the concrete test type so that a test can initialize it by name, while the getter
    // hands out the base type.
    std::shared_ptr<TestColourEngine> engine = std::make_shared<TestColourEngine>();
};

// Fixture whose helpers lead from a package object to the exact child that carries a finding. They
// cast without checking unless noted, so each must be given the kind of object it expects.
class ProvidersTest : public ErrorsTest
{
protected:
    // A copy of the fixtures, so that files can come and go.
    PackageBox openCopy(const QString& name, bool withDependencies = true)
    {
        const QDir source(errorsFixture(QString()));
        // QFile::copy does not create folders, so this one has to exist before the loop.
        QDir(copy.path()).mkpath("linked");
        // The image restored.png is copied beside the package and not into the linked folder,
        // which leaves one linked file missing until a test puts it there. QFile::copy never
        // overwrites, so a second call within one test keeps the images already copied.
        for (const QString& file : {name, QStringLiteral("restored.png"), QStringLiteral("linked/present.png")})
            QFile::copy(source.filePath(file), QDir(copy.path()).filePath(file));
        Refs loaded;
        // A failed load gives an empty box, which is why callers assert on the package before they
        // use it.
        if (load(loaded, {QDir(copy.path()).filePath(name)}, withDependencies) != 0 || loaded.isEmpty())
            return {};
        return loaded.first().package;
    }

    // The object must be a Graph, as the cast is unchecked. An unknown uid gives null.
    static Zelk::Data::BaseObject* compNode(Zelk::Data::BaseObject* graph, unsigned uid)
    {
        for (Zelk::Data::BaseObject* child : static_cast<Graph*>(graph)->compNodes)
            if (static_cast<CompNode*>(child)->uid.value() == uid)
                return child;
        return nullptr;
    }

    // Null for a null node and for a node whose implementation is not a filter, so it can be
    // chained onto compNode.
    static CompFilter* filterOf(Zelk::Data::BaseObject* node)
    {
        return node ? dynamic_cast<CompFilter*>(static_cast<CompNode*>(node)->compImplementation.value()) : nullptr;
    }

    static FuncGraph* functionGraph(Zelk::Data::BaseObject* function)
    {
        return function ? static_cast<Function*>(function)->paramValue.valueAs<FuncGraph>() : nullptr;
    }

    // The string constant of a parameter or function data.
    static Zelk::Data::Attribute<std::string>* textOf(Zelk::Data::BaseObject* holder)
    {
        // The checked cast gives null for a null holder as well as for a value that is not a
        // string.
        return dynamic_cast<Zelk::Data::Attribute<std::string>*>(holder);
    }

    // The node must exist and hold a filter, because its parameters are read directly; a name that
    // is not among them gives null.
    static Zelk::Data::BaseObject* parameterValue(Zelk::Data::BaseObject* node, const std::string& name)
    {
        for (Zelk::Data::BaseObject* child : filterOf(node)->parameters)
            if (static_cast<Parameter*>(child)->name.value() == name)
                return static_cast<Parameter*>(child)->paramValue.value();
        return nullptr;
    }

    // Asks for a controller for every function graph in the package. The results are dropped: the
    // calls matter for what they set up, and tests make them before they let the queue settle.
    void buildFunctionControllers(const PackageBox& package)
    {
        forEachObject(package.get(), [](Zelk::Data::BaseObject* object) {
            if (dynamic_cast<FuncGraph*>(object))
                Zelk::QLMDataControl::GraphControllerListener::sGetFuncGraphController(ObjectBox(object));
        });
    }

    // Google Test builds a new fixture for each test, so every test gets its own folder, which is
    // deleted with the fixture.
    QTemporaryDir copy;
};

struct Expected
{
    const char* path;                                    // object URL in the package
    // Maps the object found at the path to the one the finding hangs on, which is often an
    // attribute or list inside it.
    std::function<Zelk::Data::BaseObject*(Zelk::Data::BaseObject*)> member; // the finding's object
    std::string key;
    QString text;                                        // empty: no finding under the key
};

TEST_F(ProvidersTest, FindingsOfTheFixtureAndTheirRemedies)
{
    // The manager has to be there before the package opens, since providers attach to objects as
    // these enter the tree.
    registerErrorManager();
    const PackageBox package = openCopy("errors.qlm");
    ASSERT_TRUE(package);
    buildFunctionControllers(package);
    settle();
    // The path the missing resource links to; nothing exists there until the file is copied near
    // the end of the test.
    const QString restored = QDir(copy.path()).filePath("linked/restored.png");
    const auto self = [](Zelk::Data::BaseObject* object) { return object; };
    // The finding sits on the root attribute itself, not on the node it may designate, so it has a
    // place even when there is no output node.
    const auto rootOf = [](Zelk::Data::BaseObject* graph) -> Zelk::Data::BaseObject* { return &static_cast<Graph*>(graph)->root; };
    const auto rootNode = [](Zelk::Data::BaseObject* function) -> Zelk::Data::BaseObject* {
        return &static_cast<Function*>(function)->paramValue.valueAs<FuncGraph>()->rootnode;
    };
    const auto firstFuncNode = [](Zelk::Data::BaseObject* function) {
        return static_cast<Function*>(function)->paramValue.valueAs<FuncGraph>()->paramNodes.at(0);
    };
    const auto filePath = [](Zelk::Data::BaseObject* resource) -> Zelk::Data::BaseObject* {
        return &static_cast<Resource*>(resource)->filepath;
    };
    // The uid is captured by value because the returned function runs long after this call. Font
    // findings hang on the parameter list as a whole, not on the font parameter.
    const auto parametersOf = [](unsigned uid) {
        return [uid](Zelk::Data::BaseObject* graph) -> Zelk::Data::BaseObject* { return &filterOf(compNode(graph, uid))->parameters; };
    };
    const auto valueOf = [this](unsigned uid, const char* name) {
        return [uid, name](Zelk::Data::BaseObject* graph) { return parameterValue(compNode(graph, uid), name); };
    };
    // Node 5 holds a function graph as the value of its first parameter, so the finding lies on a
    // node inside a parameter.
    const auto paramFuncNode = [](Zelk::Data::BaseObject* graph) {
        auto* parameter = static_cast<Parameter*>(filterOf(compNode(graph, 5))->parameters.at(0));
        return parameter->paramValue.valueAs<FuncGraph>()->paramNodes.at(0);
    };
    const auto sceneMap = [](Zelk::Data::BaseObject* scene) {
        auto* entry = static_cast<SceneMaterialMapEntry*>(static_cast<ResourceScene*>(scene)->sceneMaterialMap.at(0));
        return entry->uvSetMaterialMapList.at(0);
    };
    // Rows with an empty text guard against false findings: a disabled root, for example, needs no
    // output node. The missing file shows up in three places: on the file path, on the resource,
    // which is told that it is referenced, and on the parameter of node 1 that refers to it.
    const Expected cases[] = {
        {"pkg:///no_outputs", rootOf, "GraphRootErrorProvider", "No output node defined"},
        {"pkg:///disabled_root", rootOf, "GraphRootErrorProvider", ""},
        {"pkg:///main", rootOf, "GraphRootErrorProvider", ""},
        {"pkg:///no_output", rootNode, "FuncGraphErrorProviderCheckOutput", ""},
        {"pkg:///getter", rootNode, "FuncGraphErrorProviderCheckOutput", ""},
        {"pkg:///getter", firstFuncNode, "FuncNodeErrorProvider", "Some <b>Get</b> nodes don't have a variable name"},
        {"pkg:///main", paramFuncNode, "FuncNodeErrorProviderOutputNodeType",
         "The current output node returns a value of type Float2."},
        {"pkg:///main", parametersOf(3), "CompNodeErrorProviderCheckFont",
         "Text node names no font: it draws in DejaVu Sans|Book"},
        {"pkg:///main", parametersOf(4), "CompNodeErrorProviderCheckFont",
         "Text node uses invalid font: '<b>No Such Family</b>' (It might be missing on your system): it draws in "
         "DejaVu Sans|Book"},
        {"pkg:///missing_file", filePath, "ResourceErrorProviderCheckLinkedFile", "Linked file not found: " + restored},
        {"pkg:///present", filePath, "ResourceErrorProviderCheckLinkedFile", ""},
        {"pkg:///udim", filePath, "ResourceErrorProviderCheckLinkedFile",
         "No file that match this resource can be found: " + QDir(copy.path()).filePath("linked/tile.$(udim).png")},
        {"pkg:///missing_file", self, "ResourceWatcherHasReferencers", "Referenced by loaded data(s)"},
        {"pkg:///main", valueOf(1, "bitmapresourcepath"), "ResourceWatcherHasReferencers",
         "The referenced data has some warnings"},
        {"pkg:///main", valueOf(2, "bitmapresourcepath"), "ResourceWatcherIsReferenceValid",
         "Referenced resource not found: pkg:///nowhere"},
        {"pkg:///scene", sceneMap, "UVSetMaterialMapErrorProvider", "UV tiles are assigned multiple times: 1002 1003"},
        {"pkg:///", self, "PackageErrorProvider", ""},
    };
    for (const Expected& test : cases) {
        Zelk::Data::BaseObject* object = test.member(at(package, test.path));
        // Stops before the lookup if the path or the member led nowhere, since a null object has
        // no findings to ask for.
        ASSERT_TRUE(object) << test.path << " " << test.key;
        EXPECT_EQ(finding(object, test.key), test.text) << test.path << " " << test.key;
    }
    ASSERT_TRUE(getErrorData(ObjectBox(manager->getPackagesList())));
    // Findings also count at the packages list, far above the objects they hang on; the highest in
    // this package is 3.
    EXPECT_EQ(getErrorData(ObjectBox(manager->getPackagesList()))->getMaxType(), 3);

    // A function graph whose root an edit clears is found (a read refuses one); undoing the
    // edit mends it.
    Zelk::Data::BaseObject* noOutput = rootNode(at(package, "pkg:///no_output"));
    edit([&](Zelk::Data::ModificationContext& context) {
        // A root of 0 designates no node, which makes the graph count as having no output.
        static_cast<Zelk::Data::Attribute<unsigned>*>(noOutput)->setValue(context, 0);
    });
    EXPECT_EQ(finding(noOutput, "FuncGraphErrorProviderCheckOutput"), "No output node defined");
    undoLast();
    EXPECT_EQ(finding(noOutput, "FuncGraphErrorProviderCheckOutput"), "");

    // Remedies: each finding goes; undoing the edit brings it back.

    Zelk::Data::BaseObject* root = rootOf(at(package, "pkg:///no_outputs"));
    // Disabling the root is a remedy in itself; the graph still has no output node.
    edit([&](Zelk::Data::ModificationContext& context) { static_cast<Root*>(root)->disabled.setValue(context, true); });
    EXPECT_EQ(finding(root, "GraphRootErrorProvider"), "");

    Zelk::Data::BaseObject* getter = firstFuncNode(at(package, "pkg:///getter"));
    // The name of a Get node's variable is the string constant of its first function data.
    auto* variable = textOf(static_cast<FuncData*>(static_cast<FuncNode*>(getter)->funcDatas.at(0))->constantValue.value());
    ASSERT_TRUE(variable);
    edit([&](Zelk::Data::ModificationContext& context) { variable->setValue(context, "x"); });
    EXPECT_EQ(finding(getter, "FuncNodeErrorProvider"), "");

    Zelk::Data::BaseObject* main = at(package, "pkg:///main");
    auto* font = textOf(parameterValue(compNode(main, 3), "fontdata"));
    // The URL of a resource is accepted in place of a family and style.
    edit([&](Zelk::Data::ModificationContext& context) { font->setValue(context, "pkg:///present"); });
    EXPECT_EQ(finding(parametersOf(3)(main), "CompNodeErrorProviderCheckFont"), "");
    auto* invalidFont = textOf(parameterValue(compNode(main, 4), "fontdata"));
    // The name splits at the last bar, so the family is "|" and the style Bold; the message quotes
    // only the family.
    edit([&](Zelk::Data::ModificationContext& context) { invalidFont->setValue(context, "||Bold"); });
    EXPECT_EQ(finding(parametersOf(4)(main), "CompNodeErrorProviderCheckFont"),
              "Text node uses invalid font: '<b>|</b>' (It might be missing on your system): it draws in DejaVu "
              "Sans|Book");
    // Here the family is empty, and the text says so in place of a name and drops the remark about
    // the system.
    edit([&](Zelk::Data::ModificationContext& context) { invalidFont->setValue(context, "|Bold"); });
    EXPECT_EQ(finding(parametersOf(4)(main), "CompNodeErrorProviderCheckFont"),
              "Text node uses invalid font: '<b><No font name specified></b>': it draws in DejaVu Sans|Book");

    Zelk::Data::BaseObject* map = sceneMap(at(package, "pkg:///scene"));
    auto* second = static_cast<UVSetMaterialMapEntry*>(static_cast<UVSetMaterialMap*>(map)->entries.at(1));
    // Gives the second entry a tile that the first does not use, which ends the overlap on 1002
    // and 1003.
    edit([&](Zelk::Data::ModificationContext& context) { second->uvTiles.setValue(context, "3x0"); });
    EXPECT_EQ(finding(map, "UVSetMaterialMapErrorProvider"), "");

    // The restored file mends the resource and, through it, its referencer.
    ASSERT_TRUE(QFile::copy(QDir(copy.path()).filePath("restored.png"), restored));
    // No edit announces the new file, so time must pass for it to be noticed before the queue is
    // settled.
    spin(400);
    settle();
    EXPECT_EQ(finding(filePath(at(package, "pkg:///missing_file")), "ResourceErrorProviderCheckLinkedFile"), "");
    EXPECT_EQ(finding(valueOf(1, "bitmapresourcepath")(main), "ResourceWatcherHasReferencers"), "");
    // A referenced URL that comes to designate an object is found at the next retry.
    auto* dangling = textOf(valueOf(2, "bitmapresourcepath")(main));
    QString danglingUrl = QString::fromStdString(dangling->value());
    edit([&](Zelk::Data::ModificationContext& context) {
        static_cast<Resource*>(at(package, "pkg:///present"))->identifier.setValue(context, "nowhere");
    });
    // Longer than the wait for the file, because this finding is only looked at again when its
    // retry falls due.
    spin(1200);
    settle();
    EXPECT_EQ(finding(dangling, "ResourceWatcherIsReferenceValid"), "") << danglingUrl.toStdString();
}

TEST_F(ProvidersTest, FxMapGraphsSetNodesColourSpacesAndGarbageTiles)
{
    auto* registry = Zelk::Core::ComponentsTable::instance();
    const auto engineProvider = registry->add(new EngineProvider);
    // Initialized before the package opens, so that the colour spaces are already known when the
    // resources are first checked.
    engineProvider->engine->initialize("test");
    registerErrorManager();
    const PackageBox package = openCopy("checks.qlm");
    ASSERT_TRUE(package);
    settle();
    // Node 50 keeps its FX-map graph among its parameter graphs, so the way there leads through
    // the filter and not through a package URL.
    auto* fxNode = filterOf(compNode(at(package, "pkg:///fx"), 50));
    ASSERT_TRUE(fxNode);
    auto* fxGraph = static_cast<FxMapGraph*>(fxNode->paramsGraphs.at(0));
    EXPECT_EQ(finding(&fxGraph->rootnode, "FxMapGraphErrorProviderCheckOutput"), "No output node defined");
    auto* setter = functionGraph(at(package, "pkg:///setter"))->paramNodes.at(1);
    EXPECT_EQ(finding(setter, "FuncNodeErrorProvider"), "Some <b>Set</b> nodes don't have a variable name");
    auto* unknown = static_cast<Resource*>(at(package, "pkg:///unknown_space"));
    auto* known = static_cast<Resource*>(at(package, "pkg:///known_space"));
    EXPECT_EQ(finding(&unknown->colorSpace, "ResourceErrorProviderCheckColorSpace"), "Color Space not found: Unknown Space");
    EXPECT_EQ(finding(&known->colorSpace, "ResourceErrorProviderCheckColorSpace"), "");
    // The engine set up above knows this name, so the same check that failed now passes.
    edit([&](Zelk::Data::ModificationContext& context) { unknown->colorSpace.setValue(context, "linear"); });
    EXPECT_EQ(finding(&unknown->colorSpace, "ResourceErrorProviderCheckColorSpace"), "");
    // Unreadable tokens count as no tile; tiles outside the UDIM grid show as empty tokens.
    auto* scene = static_cast<ResourceScene*>(at(package, "pkg:///scene"));
    auto* entry = static_cast<SceneMaterialMapEntry*>(scene->sceneMaterialMap.at(0));
    // The two blanks between 1001 and 1002 enclose the empty token of a tile outside the grid.
    EXPECT_EQ(finding(entry->uvSetMaterialMapList.at(0), "UVSetMaterialMapErrorProvider"),
              "UV tiles are assigned multiple times: 1001  1002");
    // A node that references its own graph: the graph's warnings, which would hold the
    // node's own, are not carried to it; the graph is told it is referenced.
    settle();
    Zelk::Data::BaseObject* selfReference = parameterValue(compNode(at(package, "pkg:///fx"), 51), "bitmapresourcepath");
    EXPECT_EQ(finding(selfReference, "ResourceWatcherHasReferencers"), "");
    EXPECT_EQ(finding(at(package, "pkg:///fx"), "ResourceWatcherHasReferencers"), "Referenced by loaded data(s)");
    // An empty queue shows that the cycle comes to rest; warnings handed round it would keep
    // queuing new work.
    EXPECT_TRUE(errorMgr->isQueueEmpty());
    // Moving the FX-map graph's output node to a node clears its finding, and the cycle's.
    edit([&](Zelk::Data::ModificationContext& context) { fxGraph->rootnode.setValue(context, 70); });
    EXPECT_EQ(finding(&fxGraph->rootnode, "FxMapGraphErrorProviderCheckOutput"), "");
    // The edit changes warnings inside the cycle again, so it must come to rest a second time.
    settle();
    EXPECT_TRUE(errorMgr->isQueueEmpty());
}

TEST_F(ProvidersTest, LegacyEngineSwitchesTheColourSpaceCheckOff)
{
    auto* registry = Zelk::Core::ComponentsTable::instance();
    const auto engineProvider = registry->add(new EngineProvider);
    // The only difference from the test above, which reports this same resource under the other
    // configuration.
    engineProvider->engine->initialize("legacy");
    registerErrorManager();
    const PackageBox package = openCopy("checks.qlm");
    ASSERT_TRUE(package);
    settle();
    auto* unknown = static_cast<Resource*>(at(package, "pkg:///unknown_space"));
    EXPECT_EQ(finding(&unknown->colorSpace, "ResourceErrorProviderCheckColorSpace"), "");
}

TEST_F(ProvidersTest, DependenciesThatNameNoOpenPackageWithTheAliasHint)
{
    registerErrorManager();
    // Loaded without its dependencies, so that none of the packages it names is open.
    const PackageBox package = openCopy("dependencies.qlm", false);
    ASSERT_TRUE(package);
    settle();
    const QString text = finding(package.get(), "PackageErrorProvider");
    // The text is checked in pieces, which leaves open what stands before missing_package.qlm. The
    // hint at the end names only nolib, the one dependency here written with an alias.
    EXPECT_TRUE(text.startsWith("Invalid dependent package: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("missing_package.qlm / Invalid dependent package: nolib://dep.qlm / ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" / Check the Aliases are defined in your project: nolib")) << text.toStdString();
    // Emptying the list removes the finding.
    edit([&](Zelk::Data::ModificationContext& context) { package->dependencies.clear(context); });
    EXPECT_EQ(finding(package.get(), "PackageErrorProvider"), "");
}

TEST_F(ProvidersTest, WithoutAManagerOrItsFactoriesNoProviderAttaches)
{
    // Counts the objects under the root, at whatever depth, that have an error listener.
    const auto listenersUnder = [](Zelk::Data::BaseObject* root) {
        int listeners = 0;
        forEachObject(root, [&listeners](Zelk::Data::BaseObject* object) {
            listeners += ErrorMessageListener::find(object) ? 1 : 0;
        });
        return listeners;
    };
    const PackageBox package = openCopy("errors.qlm");
    ASSERT_TRUE(package);
    buildFunctionControllers(package);
    // There is no manager whose queue could be awaited; the wait gives a listener the time to
    // appear if one were going to.
    settle(300);
    EXPECT_EQ(listenersUnder(manager->getPackagesList()), 0);

    // A manager without data notifier registers nothing; one whose factories were withdrawn
    // attaches nothing to what enters the tree afterwards.
    Zelk::QLMDataControl::Errors::ErrorMgr orphan(nullptr, nullptr);
    registerErrorManager();
    // Must come before the next package opens, as it concerns only objects that enter the tree
    // later. For the same reason the last count covers that package alone and not the whole list.
    errorMgr->removeProviderFactories();
    const PackageBox checks = openCopy("checks.qlm");
    ASSERT_TRUE(checks);
    settle(300);
    EXPECT_EQ(listenersUnder(checks.get()), 0);
}

TEST_F(ProvidersTest, ResourcesDeletedWhileTheirTestIsDueAndPackagesClosedWithWorkQueued)
{
    registerErrorManager();
    const PackageBox package = openCopy("errors.qlm");
    ASSERT_TRUE(package);
    buildFunctionControllers(package);
    // Checked without settling first: the file tests of the package just opened are still due, and
    // the erase below has to happen while they are.
    EXPECT_TRUE(errorMgr->hasPendingWork());
    Zelk::Data::BaseObject* resource = at(package, "pkg:///missing_file");
    edit([&](Zelk::Data::ModificationContext& context) { package->content.erase(context, resource); });
    settle();
    // Work that was due for the erased resource must be dropped or finished, not left waiting.
    EXPECT_FALSE(errorMgr->hasPendingWork());
    // Bringing the resource back makes new work, which is deliberately not settled before the
    // packages close.
    undoLast();
    // Closing the packages with re-tests, retries and recomputations still due.
    Zelk::Data::BaseObject* main = at(package, "pkg:///main");
    // Adds a message by hand, so that the queue holds something for the graph when its package
    // goes.
    setErrorMessage(ObjectBox(main), QSharedPointer<Msg>::create("queued", Msg::Warning), "key");
    Vornik::Services::unregisterOpenPackages();
    // As long as the wait for a retry further up, so that timers set before the closing still
    // fire, now that their packages are closed.
    settle(1200);
    EXPECT_TRUE(errorMgr->isQueueEmpty());
}

// A font name whose family is the URL of a font resource loads the resource's bytes into
// the database; a deleted resource names no font.
TEST_F(ProvidersTest, FontNamesThatAreResourceUrlsLoadTheResource)
{
    Refs loaded;
    const QString file = QDir(QString::fromStdString(dataDir())).filePath("cooker/text.qlm");
    ASSERT_EQ(load(loaded, {file}), 0);
    const PackageBox package = loaded.first().package;
    Zelk::Data::BaseObject* resource = at(package, "pkg:///font");
    ASSERT_TRUE(resource);
    const QString url = Zelk::QLMDataControl::PkgUrl::fromObject(resource);
    // Starts without the resource's font, so a hit can only come from loading it through the URL.
    const auto database = QSharedPointer<Zelk::Font::FontDatabase>::create();
    // Splitting at the last bar leaves the whole URL as the family and Bold as the style.
    EXPECT_NE(Zelk::QLMDataControl::FontUtils::findFont(database, url + QStringLiteral("|Bold")), nullptr) << url.toStdString();
    // A well-formed URL that designates nothing gives null instead of a substitute font.
    EXPECT_EQ(Zelk::QLMDataControl::FontUtils::findFont(database, QStringLiteral("pkg:///nothing|Bold")), nullptr);
    edit([&](Zelk::Data::ModificationContext& context) { package->content.erase(context, resource); });
    // A new database is needed here: the first one has already loaded the font and could still
    // find it after the resource is gone.
    EXPECT_EQ(Zelk::QLMDataControl::FontUtils::findFont(QSharedPointer<Zelk::Font::FontDatabase>::create(), url), nullptr);
}

} // namespace
