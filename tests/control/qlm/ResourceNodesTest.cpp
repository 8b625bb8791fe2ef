#include "ControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/Parameter.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/resources/ResourceListener.h"

#include <optional>
#include <string>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::BaseObject;
using Zelk::Data::ModificationContext;
using ObjectBox = ResourceListener::ObjectBox;

namespace {

const std::string bitmapUrl = "pkg:///res?dependency=42";
const std::string shapeUrl = "pkg:///shape?dependency=42";

Parameter* textParameter(const std::string& name, const std::string& value)
{
    auto* result = new Parameter;
    result->name.setValueWithoutHistory(name);
    auto* text = new ConstantValueString;
    text->setValueWithoutHistory(value);
    result->paramValue.setValueWithoutHistory(text);
    return result;
}

Parameter* valueParameter(const std::string& name, BaseObject* value)
{
    auto* result = new Parameter;
    result->name.setValueWithoutHistory(name);
    result->paramValue.setValueWithoutHistory(value);
    return result;
}

BaseObject* boolValue()
{
    auto* value = new ConstantValueBool;
    value->setValueWithoutHistory(true);
    return value;
}

enum class Kind { Filter, InputBridge, OutputBridge, Instance, None };

CompNode* makeNode(Kind kind, const std::string& filterId, std::initializer_list<Parameter*> parameters)
{
    auto* node = new CompNode;
    BaseObject* implementation = nullptr;
    FilterParamsList* list = nullptr;
    switch (kind) {
    case Kind::Filter: {
        auto* filter = new CompFilter;
        filter->filter.setValueWithoutHistory(filterId);
        list = &filter->parameters;
        implementation = filter;
        break;
    }
    case Kind::InputBridge: {
        auto* bridge = new CompInputBridge;
        list = &bridge->parameters;
        implementation = bridge;
        break;
    }
    case Kind::OutputBridge:
        implementation = new CompOutputBridge;
        break;
    case Kind::Instance:
        implementation = new CompInstance;
        break;
    case Kind::None:
        break;
    }
    for (Parameter* parameter : parameters)
        list->pushBackWithoutHistory(parameter);
    if (implementation)
        node->compImplementation.setValueWithoutHistory(implementation);
    return node;
}

// Package 42 with a bitmap resource "res", an svg resource "shape" and a graph "g" whose
// nodes the tests add.
class ResourceNodes : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        package = createPackage(QStringLiteral("p"), QString());
        package->content.pushBackWithoutHistory(createResource(QStringLiteral("res"), "bitmap", "png", 1, QString()));
        package->content.pushBackWithoutHistory(createResource(QStringLiteral("shape"), "svg", "svg", 2, QString()));
        graph = createGraph(QStringLiteral("g"), QString());
        package->content.pushBackWithoutHistory(graph);
        manager->registerPackages({{42, QString(), PackageBox(package), {}}});
        commands.clear();
    }

    CompNode* add(CompNode* node)
    {
        graph->compNodes.pushBackWithoutHistory(node);
        return node;
    }

    Resource* resource(const std::string& identifier) const
    {
        for (BaseObject* child : package->content)
            if (auto* found = dynamic_cast<Resource*>(child); found && found->identifier.value() == identifier)
                return found;
        return nullptr;
    }

    ObjectBox root() const { return ObjectBox(package->parent()); }

    Package* package = nullptr;
    Graph* graph = nullptr;
};

TEST_F(ResourceNodes, EachNodeKindNamesItsResourceParameter)
{
    const struct
    {
        Kind kind;
        std::string filter;
        const char* name;
    } cases[] = {
        {Kind::Filter, "blend", "maskvectorresourcepath"},
        {Kind::Filter, "svg", "vectorresourcepath"},
        {Kind::Filter, "bitmap", "bitmapresourcepath"},
        {Kind::Filter, "text", "fontdata"},
        {Kind::Filter, "Bitmap", nullptr}, // compared case-sensitively
        {Kind::Filter, "levels", nullptr},
        {Kind::Filter, "", nullptr},
        {Kind::InputBridge, "", "bitmapresourcepath"},
        {Kind::OutputBridge, "", nullptr},
        {Kind::Instance, "", nullptr},
        {Kind::None, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter '" << c.filter << "' kind " << static_cast<int>(c.kind));
        const std::unique_ptr<CompNode> node(makeNode(c.kind, c.filter, {}));
        const char* name = ResourceListener::sGetResourceParameterName(*node);
        EXPECT_EQ(name ? std::string(name) : std::string("<null>"), c.name ? std::string(c.name) : std::string("<null>"));
        if (const auto* filter = node->compImplementation.valueAs<CompFilter>()) {
            EXPECT_EQ(ResourceListener::sGetFilterResourceParameterName(*filter), name);
        }
    }
}

TEST_F(ResourceNodes, NodesReachTheResourceTheirParameterNames)
{
    const struct
    {
        const char* what;
        CompNode* node;
        bool hasParameter;
        std::optional<std::string> path; // none: no text names a resource
        Resource* resource;
    } cases[] = {
        {"bitmap node", add(makeNode(Kind::Filter, "bitmap", {textParameter("bitmapresourcepath", bitmapUrl)})), true,
         bitmapUrl, resource("res")},
        {"first parameter of the name wins",
         add(makeNode(Kind::Filter, "bitmap",
                      {textParameter("other", bitmapUrl), textParameter("bitmapresourcepath", shapeUrl),
                       textParameter("bitmapresourcepath", bitmapUrl)})),
         true, shapeUrl, resource("shape")},
        {"blend mask", add(makeNode(Kind::Filter, "blend", {textParameter("maskvectorresourcepath", shapeUrl)})), true,
         shapeUrl, resource("shape")},
        {"graph input", add(makeNode(Kind::InputBridge, "", {textParameter("bitmapresourcepath", bitmapUrl)})), true,
         bitmapUrl, resource("res")},
        {"parameter missing", add(makeNode(Kind::Filter, "bitmap", {textParameter("other", bitmapUrl)})), false,
         std::nullopt, nullptr},
        {"function value", add(makeNode(Kind::Filter, "bitmap", {valueParameter("bitmapresourcepath", new FuncGraph)})),
         false, std::nullopt, nullptr},
        {"constant of another type",
         add(makeNode(Kind::Filter, "bitmap", {valueParameter("bitmapresourcepath", boolValue())})), true, std::nullopt,
         nullptr},
        {"font name", add(makeNode(Kind::Filter, "text", {textParameter("fontdata", "Arial")})), true, "Arial",
         nullptr},
        {"URL of a graph",
         add(makeNode(Kind::Filter, "svg", {textParameter("vectorresourcepath", "pkg:///g?dependency=42")})), true,
         "pkg:///g?dependency=42", nullptr},
        {"unknown package",
         add(makeNode(Kind::Filter, "bitmap", {textParameter("bitmapresourcepath", "pkg:///res?dependency=7")})), true,
         "pkg:///res?dependency=7", nullptr},
        {"filter without resource",
         add(makeNode(Kind::Filter, "levels", {textParameter("bitmapresourcepath", bitmapUrl)})), false, std::nullopt,
         nullptr},
        {"empty text", add(makeNode(Kind::Filter, "bitmap", {textParameter("bitmapresourcepath", "")})), true, "",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResourceListener::sGetResourceParameter(*c.node) != nullptr, c.hasParameter);
        EXPECT_EQ(ResourceListener::sGetResourcePath(ResourceListener::NodeBox(c.node)), c.path);
        EXPECT_EQ(ResourceListener::sGetNodeResource(root(), ObjectBox(c.node)).get(), c.resource);
        EXPECT_FALSE(ResourceListener::sIsResourceOfType(ObjectBox(c.node), "bitmap"));
    }
}

TEST_F(ResourceNodes, ObjectsOutsideTheLiveTreeReachNothing)
{
    // A node that never joined the tree.
    const std::unique_ptr<CompNode> loose(
        makeNode(Kind::Filter, "bitmap", {textParameter("bitmapresourcepath", bitmapUrl)}));
    EXPECT_NE(ResourceListener::sGetResourceParameter(*loose), nullptr) << "the content lookup needs no tree";
    EXPECT_EQ(ResourceListener::sGetResourcePath(ResourceListener::NodeBox(loose.get())), std::nullopt);
    EXPECT_FALSE(ResourceListener::sGetNodeResource(root(), ObjectBox(loose.get())));
    EXPECT_EQ(ResourceListener::sGetResourcePath(ResourceListener::NodeBox()), std::nullopt);
    EXPECT_FALSE(ResourceListener::sGetNodeResource(root(), ObjectBox()));

    // A resource passed in is the answer, whatever the root.
    Resource* res = resource("res");
    EXPECT_EQ(ResourceListener::sGetNodeResource(ObjectBox(), ObjectBox(res)).get(), res);
    EXPECT_TRUE(ResourceListener::sIsResourceOfType(ObjectBox(res), "bitmap"));
    EXPECT_FALSE(ResourceListener::sIsResourceOfType(ObjectBox(res), "svg"));
    EXPECT_FALSE(ResourceListener::sIsResourceOfType(ObjectBox(), "bitmap"));

    // URL resolution does not ask whether the target is live: a package outside the list
    // still answers from its own root.
    const std::unique_ptr<Package> detached(createPackage(QStringLiteral("q"), QString()));
    Resource* detachedResource = createResource(QStringLiteral("res"), "bitmap", "png", 3, QString());
    detached->content.pushBackWithoutHistory(detachedResource);
    EXPECT_EQ(ResourceListener::sResolveResource(detached.get(), QStringLiteral("pkg:///res")).get(), detachedResource);
    EXPECT_FALSE(ResourceListener::sIsResourceOfType(ObjectBox(detachedResource), "bitmap"));
    EXPECT_FALSE(ResourceListener::sResolveResource(detached.get(), QString()));
    EXPECT_FALSE(ResourceListener::sResolveResource(root(), QStringLiteral("pkg:///g?dependency=42")));
    EXPECT_EQ(ResourceListener::sResolveResource(root(), QString::fromStdString(bitmapUrl)).get(), res);

    // A node whose resource left the package (kept alive by the undo history) reaches
    // nothing; the removed resource is of no type. Undo brings both back.
    CompNode* node = add(makeNode(Kind::Filter, "bitmap", {textParameter("bitmapresourcepath", bitmapUrl)}));
    edit([&](ModificationContext& context) { package->content.eraseCount(context, 0, 1); });
    EXPECT_FALSE(ResourceListener::sGetNodeResource(root(), ObjectBox(node)));
    EXPECT_FALSE(ResourceListener::sIsResourceOfType(ObjectBox(res), "bitmap"));
    undoAll();
    EXPECT_EQ(ResourceListener::sGetNodeResource(root(), ObjectBox(node)).get(), res);
    EXPECT_TRUE(ResourceListener::sIsResourceOfType(ObjectBox(res), "bitmap"));
}

} // namespace
