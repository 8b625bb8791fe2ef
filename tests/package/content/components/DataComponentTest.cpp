// The QLM data component: object URLs and their resolution, uids, box URLs and empty
// copies.

#include "tests/package/content/ContentTestSupport.h"

#include "core/components/ComponentsTable.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/components/QLMDataComponent.h"
#include "package/content/resources/Resource.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QMap>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Zelk::QLMData::Content;
using namespace Zelk::QLMDataControl;
using namespace QlmContentTest;
using Zelk::Data::BaseObject;
using Zelk::Data::findAncestor;

namespace {

// Package URLs as "pkg:///<identifiers>", query items appended in order.
class FakeUrlServices : public PackageUrlServices
{
public:
    QString packageUrlOf(const BaseObject* object) const override
    {
        QStringList path;
        for (const BaseObject* current = object; current; current = current->parent())
            if (const auto* element = dynamic_cast<const ContentObjectBase*>(current))
                path.prepend(QString::fromStdString(element->identifier.value()));
        return findAncestor<Package>(object) ? QStringLiteral("pkg:///") + path.join(QLatin1Char('/')) : QString();
    }
    // The first item is joined with "?" and later ones with "&", so the text shows the order in
    // which the component added them. An item is appended even if its key is already there.
    bool setQueryItemInPlace(QString& url, const QString& key, const QString& value) const override
    {
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + key + QLatin1Char('=') + value;
        return true;
    }
    // An absent key returns false and leaves the output argument as it was. A key with an empty
    // value counts as present.
    bool getQueryItemValue(const QString& url, const QString& key, QString& value) const override
    {
        const QUrlQuery query(QUrl(url).query());
        if (!query.hasQueryItem(key))
            return false;
        value = query.queryItemValue(key);
        return true;
    }
    // The URL is ignored; the answer depends on the kind alone. Each request is noted before it is
    // answered, so the matching kind appears in the record as well.
    ObjectBox boxFromUrl(BoxKind kind, const QUrl&) const override
    {
        asked.append(static_cast<int>(kind));
        return kind == answerKind ? answer : ObjectBox();
    }
    // Puts the number of the kind into the URL, which lets a test read which kind the component
    // chose for a box.
    QUrl urlOfBox(BoxKind kind, const ObjectBox&) const override
    {
        return QUrl(QStringLiteral("kind:%1").arg(static_cast<int>(kind)));
    }

    // Mutable because boxFromUrl is const in the interface but has to record its calls.
    mutable QList<int> asked;
    // Graph has the number 5 and is asked for last, so with this setting a search has to go
    // through all the other kinds first.
    BoxKind answerKind = BoxKind::Graph;
    ObjectBox answer;
};

// The caller owns the returned package. Null stands both for a file that cannot be opened and for
// XML that cannot be read.
Package* readFixture(const char* name)
{
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/qlm/content/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto* package = new Package;
    // A failed read may leave the package partly filled, so it is released instead of returned.
    if (readXml(QString::fromUtf8(file.readAll()), *package).code != 0) {
        delete package;
        return nullptr;
    }
    return package;
}

// Adds the object first and then everything below it, depth first. The callback returns false
// because true would end the walk after the first child.
void collect(BaseObject* object, QList<BaseObject*>& objects)
{
    objects.append(object);
    object->forEachChild([&objects](BaseObject* child) {
        collect(child, objects);
        return false;
    });
}

// The element whose object URL path reaches the object: its graph, function or scene.
BaseObject* urlRoot(BaseObject* object)
{
    // The search begins at the object itself, so a graph is its own root. An object with none of
    // the three above it, such as a package, gives null.
    for (BaseObject* current = object; current; current = current->parent())
        if (dynamic_cast<Graph*>(current) || dynamic_cast<Function*>(current) || dynamic_cast<ResourceScene*>(current))
            return current;
    return nullptr;
}

class DataComponentTest : public ::testing::Test
{
protected:
    // The tests address packages by position, so the order of the names matters: 0 is compositing,
    // 1 is functions and 2 is resources. New files belong at the end.
    void SetUp() override
    {
        for (const char* name : {"compositing.qlm", "functions.qlm", "resources.qlm"}) {
            Package* package = readFixture(name);
            // A failed ASSERT in SetUp keeps the test body from running, so the tests need not
            // check the packages again.
            ASSERT_NE(package, nullptr) << name;
            packages.content.pushBackWithoutHistory(package);
        }
    }

    Package* package(std::size_t index) { return packages.content.itemAt(index); }

    PackagesList packages;
    // Must stay declared before the component. Members are initialised in order of declaration,
    // and the component's initialiser reads this pointer.
    QSharedPointer<FakeUrlServices> services = QSharedPointer<FakeUrlServices>::create();
    QLMDataComponent component{services};
};

// Takes each object of the three packages through getObjectUrl and getObjectFromUrl and expects
// the very same pointer back, not merely an equal object.
TEST_F(DataComponentTest, EveryTypedObjectUrlResolvesBackToItsObject)
{
    QList<BaseObject*> objects;
    collect(&packages, objects);
    QMap<QString, int> typesSeen;
    for (BaseObject* object : objects) {
        bool handled = false;
        const QString url = component.getObjectUrl(ObjectBox(object), &handled);
        const QString type = QUrlQuery(QUrl(url).query()).queryItemValue(QStringLiteral("typeParam"));
        // Objects whose URL has no type item, such as graphs and groups, are identified by their
        // path alone and have nothing to resolve here.
        if (type.isEmpty())
            continue;
        EXPECT_TRUE(handled) << url.toStdString();
        ++typesSeen[type];
        // Resolution starts from the graph, function or scene, because the query items describe
        // steps below that element.
        EXPECT_EQ(component.getObjectFromUrl(ObjectBox(urlRoot(object)), url), object) << url.toStdString();
    }
    // The loop above checks nothing for a type that never occurs. These counts make sure that the
    // fixtures really contain each of the types.
    for (const char* type : {"CompNodeType", "CompOutputType", "GraphOutputType", "DynamicParamNodeType", "FuncNodeType",
                             "ParamNodeType", "GUIObjectType", "UVSetMaterialMapType"})
        EXPECT_GT(typesSeen.value(QLatin1String(type)), 0) << type;
    // Function nodes of graph, node and FX-map data parameters; GUI objects of graphs,
    // FX-map graphs, functions and parameters.
    EXPECT_EQ(typesSeen.value(QStringLiteral("DynamicParamNodeType")), 3);
    EXPECT_EQ(typesSeen.value(QStringLiteral("GUIObjectType")), 6);
}

TEST_F(DataComponentTest, ObjectUrlsCarryTheQueryItemsInOrder)
{
    // The unchecked casts rely on the fixture: its first entry is a folder and the first entry of
    // that folder is the graph.
    auto* graph = static_cast<Graph*>(static_cast<Group*>(package(0)->content.itemAt(0))->content.itemAt(0));
    const CompOutput* output = graph->compNodes.itemAt(1)->compOutputs.itemAt(0);
    // The order is the type, then the object's own uid, then the uid of the node that holds it.
    EXPECT_EQ(component.getObjectUrl(ObjectBox(const_cast<CompOutput*>(output))),
              QStringLiteral("pkg:///folder/blend_graph?typeParam=CompOutputType&compOutputUidParam=4&compNodeUidParam=3"));

    // Each of these objects gives a URL without query items. The handled flag separates them:
    // parameters report false, whereas containers, graphs and packages report true.
    const struct
    {
        BaseObject* object;
        bool handled;
    } cases[] = {
        {graph->paraminputs.itemAt(0), false},
        {graph->baseParameters.itemAt(0), false},
        {&package(0)->content, true},
        {package(0)->content.itemAt(0), true},
        {graph, true},
        {package(0), true},
    };
    for (const auto& testCase : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails the row.
        bool handled = !testCase.handled;
        const QString url = component.getObjectUrl(ObjectBox(testCase.object), &handled);
        EXPECT_EQ(handled, testCase.handled) << testCase.object->meta().name.toStdString();
        EXPECT_FALSE(url.contains(QLatin1Char('?'))) << url.toStdString();
    }
    bool handled = true;
    EXPECT_TRUE(component.getObjectUrl(ObjectBox(), &handled).isNull());
    EXPECT_FALSE(handled);
}

TEST_F(DataComponentTest, MissingStepsGiveTheRootOrNothing)
{
    auto* graph = static_cast<Graph*>(static_cast<Group*>(package(0)->content.itemAt(0))->content.itemAt(0));
    auto* scene = static_cast<ResourceScene*>(package(2)->content.itemAt(2));
    const ObjectBox graphBox(graph);
    // The fallback depends on the type. An unknown compNodeUidParam of 99 gives the graph for
    // CompNodeType and CompOutputType but null for ParamNodeType. For DynamicParamNodeType an
    // unknown parameter name gives null below a node, yet the graph when no node is named.
    const struct
    {
        // A reference may bind to the temporary boxes in the rows because braces initialise this
        // plain struct directly, which extends their lifetime to that of the array. A constructor
        // taking the box by reference would lose that.
        const ObjectBox& root;
        const char* query;
        BaseObject* expected;
    } cases[] = {
        {graphBox, "typeParam=CompNodeType&compNodeUidParam=99", graph},
        {graphBox, "typeParam=CompOutputType&compNodeUidParam=99&compOutputUidParam=2", graph},
        {graphBox, "typeParam=ParamNodeType&compNodeUidParam=99&nodeUidParam=1", nullptr},
        {graphBox, "typeParam=ParamNodeType&compNodeUidParam=3&nodeUidParam=1", graph},
        {graphBox, "typeParam=DynamicParamNodeType&compNodeUidParam=3&parameterNameParam=none&nodeUidParam=1", nullptr},
        {graphBox, "typeParam=DynamicParamNodeType&parameterNameParam=none&nodeUidParam=1", graph},
        {graphBox, "typeParam=GUIObjectType&GuiObjectUidParam=501", graph->GUIObjects.itemAt(1)},
        {graphBox, "typeParam=GUIObjectType&GuiObjectUidParam=501&compNodeUidParam=99", nullptr},
        {graphBox, "typeParam=GUIObjectType&GuiObjectUidParam=x", graph},
        {graphBox, "typeParam=Unknown", graph},
        {graphBox, "", graph},
        {ObjectBox(scene), "typeParam=UVSetMaterialMapType&SceneMaterialMapNameType=body&UVSetMaterialMapIndexParam=2",
         nullptr},
        {ObjectBox(scene), "typeParam=UVSetMaterialMapType&SceneMaterialMapNameType=Body&UVSetMaterialMapIndexParam=0",
         nullptr},
        {ObjectBox(), "typeParam=CompNodeType&compNodeUidParam=1", nullptr},
    };
    for (const auto& testCase : cases) {
        // The path "g" is the same in every row and is not the graph's own path, so the outcome
        // rests on the root box and the query.
        const QString url = QStringLiteral("pkg:///g?") + QLatin1String(testCase.query);
        EXPECT_EQ(component.getObjectFromUrl(testCase.root, url), testCase.expected) << testCase.query;
    }
}

TEST_F(DataComponentTest, UidsAreFoundThroughFoldersDepthFirst)
{
    // The table is shared by the whole process, so the component added here must be removed again
    // before the test ends.
    auto* holder = Zelk::Core::ComponentsTable::instance();
    const auto registered = holder->add(new QLMDataComponent(services));
    auto* outer = static_cast<Group*>(package(0)->content.itemAt(0));
    // Builds a second level: the outer folder, uid 11, already holds a graph with uid 100 and now
    // also the folder 12, which holds the graph 13.
    auto* inner = createGroup(QStringLiteral("inner"), {});
    inner->uid.setValueWithoutHistory(12);
    auto* deep = createGraph(QStringLiteral("deep"), {});
    deep->uid.setValueWithoutHistory(13);
    inner->content.pushBackWithoutHistory(deep);
    outer->content.pushBackWithoutHistory(inner);

    EXPECT_EQ(component.findBoxByUid(outer, 13).get(), deep);
    // The starting folder itself is part of the search.
    EXPECT_EQ(component.findBoxByUid(outer, 11).get(), outer);
    EXPECT_EQ(component.findBoxByUid(outer, 100).get(), outer->content.itemAt(0));
    // A uid that is not found gives an empty box, which converts to false.
    EXPECT_FALSE(component.findBoxByUid(outer, 999));
    // Folder 11 lies directly in this package, but a search that starts at a package finds
    // nothing.
    EXPECT_FALSE(component.findBoxByUid(package(0), 11));
    EXPECT_EQ(findBoxByUid(package(2)->content.itemAt(0), 60).get(), package(2)->content.itemAt(0));
    // Uses the handle returned by add. The fixture's own component was never registered and keeps
    // working.
    holder->remove(registered);
    // Without registered components the QLM component searches folders alone.
    EXPECT_EQ(component.findBoxByUid(outer, 13).get(), deep);

    EXPECT_EQ(component.getUid(ObjectBox(deep)), 13u);
    EXPECT_EQ(component.getUid(ObjectBox(inner)), 12u);
    EXPECT_EQ(component.getUid(ObjectBox(package(2)->content.itemAt(0))), 60u);
    // Zero is the answer for whatever has no uid to report here: a package, an empty box and also
    // a compositing node, although nodes have a uid member of their own.
    EXPECT_EQ(component.getUid(ObjectBox(package(0))), 0u);
    EXPECT_EQ(component.getUid(ObjectBox(static_cast<Graph*>(outer->content.itemAt(0))->compNodes.itemAt(0))), 0u);
    EXPECT_EQ(component.getUid(ObjectBox()), 0u);
}

TEST_F(DataComponentTest, GraphTestAndEmptyCopies)
{
    auto* graph = static_cast<Graph*>(package(1)->content.itemAt(1));
    EXPECT_TRUE(component.isGraph(ObjectBox(graph)));
    EXPECT_FALSE(component.isGraph(ObjectBox(package(1)->content.itemAt(0))));
    // The class alone does not make a graph: this one is outside the data tree, and isGraph
    // answers false.
    Graph detached;
    EXPECT_FALSE(component.isGraph(ObjectBox(&detached)));

    const struct
    {
        BaseObject* object;
        const char* copyElement; // null: no copy
    } cases[] = {
        {package(2)->content.itemAt(2), "resourceScene"},
        {package(2)->content.itemAt(0), "resource"},
        {graph->compNodes.itemAt(0), "compNode"},
        {graph, "graph"},
        {package(0)->content.itemAt(0), "group"},
        {package(0), "package"},
        {package(1)->content.itemAt(0), "function"},
        {graph->graphOutputs.itemAt(0), nullptr},
        {graph->compNodes.itemAt(0)->compImplementation.valueAs<CompFilter>()->paramsGraphs.itemAt(0)->paramsGraphNodes.at(0),
         nullptr},
    };
    for (const auto& testCase : cases) {
        // The caller owns the copy, so it is wrapped at once and released at the end of each
        // round.
        const std::unique_ptr<BaseObject> copy(component.createEmptyCopy(ObjectBox(testCase.object)));
        if (!testCase.copyElement) {
            EXPECT_EQ(copy, nullptr) << testCase.object->meta().name.toStdString();
            // The checks below dereference the copy, so rows that expect none have to leave the
            // round here.
            continue;
        }
        ASSERT_NE(copy, nullptr) << testCase.copyElement;
        EXPECT_EQ(copy->meta().name, QLatin1String(testCase.copyElement));
        // The copy is not attached to the original's parent; the unique_ptr is its sole owner.
        EXPECT_EQ(copy->parent(), nullptr);
    }
    EXPECT_EQ(component.getGraphController(ObjectBox(graph)), nullptr);
}

TEST_F(DataComponentTest, BoxUrlsGoThroughTheUrlServicesInOrder)
{
    auto* graph = static_cast<Graph*>(package(1)->content.itemAt(1));
    services->answer = ObjectBox(graph);
    EXPECT_EQ(component.getBoxFromUrl(QUrl(QStringLiteral("pkg:///x"))).get(), graph);
    // All six kinds are tried in ascending order. An empty answer leads to the next kind, and the
    // graph is found at the last one.
    EXPECT_EQ(services->asked, (QList<int>{0, 1, 2, 3, 4, 5}));
    Graph detached;
    // The services now answer with a graph outside the data tree, and the component turns that
    // answer into an empty box.
    services->answer = ObjectBox(&detached);
    EXPECT_FALSE(component.getBoxFromUrl(QUrl(QStringLiteral("pkg:///x"))));

    // The component derives the kind from the object: 5 for a graph, 1 for a node and 0 for a
    // node's output. A function has no kind, and its URL stays empty.
    EXPECT_EQ(component.getBoxUrl(ObjectBox(graph)), QUrl(QStringLiteral("kind:5")));
    EXPECT_EQ(component.getBoxUrl(ObjectBox(graph->compNodes.itemAt(0))), QUrl(QStringLiteral("kind:1")));
    EXPECT_EQ(component.getBoxUrl(ObjectBox(graph->compNodes.itemAt(0)->compOutputs.itemAt(0))),
              QUrl(QStringLiteral("kind:0")));
    EXPECT_TRUE(component.getBoxUrl(ObjectBox(package(1)->content.itemAt(0))).isEmpty());

    // The fixture's pointer is what keeps the services alive. Once it is reset the component has
    // none to ask, and each call must return an empty result instead of failing.
    services.reset();
    EXPECT_TRUE(component.getBoxUrl(ObjectBox(graph)).isEmpty());
    EXPECT_FALSE(component.getBoxFromUrl(QUrl(QStringLiteral("pkg:///x"))));
    EXPECT_TRUE(component.getObjectUrl(ObjectBox(graph)).isEmpty());
}

} // namespace
