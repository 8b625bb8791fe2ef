// The create helpers: the class made and the members set.

#include "ContentTestSupport.h"

#include "package/content/ContentFactories.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;

// Calls each create helper with known arguments and reads the members back from the new object.
// The helpers return raw pointers to objects without a parent, so the tests hold them in
// unique_ptr. Some checks go through the written XML instead of the members, where the point is
// which elements appear and in what order.
TEST(ContentFactories, ResourceClassFollowsTheExactSceneType)
{
    // Only the exact lower-case word selects ResourceScene. The other strings give a plain
    // Resource, yet the type text is stored unchanged in each case.
    const std::pair<const char*, bool> cases[] = {{"scene", true}, {"Scene", false}, {"scenes", false}, {"", false}};
    for (const auto& [type, isScene] : cases) {
        const std::unique_ptr<Resource> resource(createResource("r", type, "fbx", 9, "meshes/r.fbx"));
        EXPECT_EQ(dynamic_cast<ResourceScene*>(resource.get()) != nullptr, isScene) << type;
        EXPECT_EQ(resource->identifier.value(), "r");
        EXPECT_EQ(resource->uid.value(), 9u);
        EXPECT_EQ(resource->type.value(), type);
        EXPECT_EQ(resource->format.value(), "fbx");
        EXPECT_EQ(resource->filepath.value(), "meshes/r.fbx");
        EXPECT_EQ(resource->parent(), nullptr);
    }
}

TEST(ContentFactories, FloatOptionsUseSixSignificantDigits)
{
    // 1234567 has seven digits, so it is rounded to 1.23457 and written with an exponent. Six
    // digits also hide the binary error of 0.1f, and 2 gets no trailing zeros.
    const std::pair<float, const char*> cases[] = {{0.1f, "0.1"}, {1234567.f, "1.23457e+06"}, {2.f, "2"}};
    for (const auto& [value, text] : cases) {
        const std::unique_ptr<Option> option(createOption("scale", value));
        EXPECT_EQ(option->name.value(), "scale");
        EXPECT_EQ(option->value.value(), text);
    }
}

TEST(ContentFactories, DescriptionsGoToTheAttributesOnlyWhenGiven)
{
    const std::unique_ptr<Graph> plain(createGraph("g", ""));
    // An empty description must add no attributes element. The list compares all children, so a
    // new member that is written by default has to be added here.
    EXPECT_EQ(writtenChildren(*plain),
              (QStringList{"identifier", "uid", "graphOutputs", "compNodes", "baseParameters", "root"}));
    const std::unique_ptr<Graph> described(createGraph("g", "A graph"));
    EXPECT_EQ(described->attributes.description.value(), "A graph");

    const std::unique_ptr<Package> package(createPackage("p", ""));
    // An empty description leaves the member undefined, which is different from setting it to an
    // empty string. Packages and groups keep the text in desc, graphs in attributes.
    EXPECT_FALSE(package->desc.isDefined());
    const std::unique_ptr<Group> group(createGroup("folder", "things"));
    EXPECT_EQ(group->desc.value(), "things");

    const std::unique_ptr<Function> function(createFunction("f", ""));
    EXPECT_EQ(function->type.value(), 65536u);
    // A new function already owns an empty body graph. The assertion stops the test before the
    // lines below dereference it.
    ASSERT_NE(function->paramValue.valueAs<FuncGraph>(), nullptr);
    // The parent of the body is the member that holds it, not the function object.
    EXPECT_EQ(function->paramValue.value()->parent(), &function->paramValue);
    EXPECT_TRUE(function->paramValue.valueAs<FuncGraph>()->paramNodes.empty());
}

TEST(ContentFactories, EnabledFlagsAreStoredAsDisabled)
{
    // The last argument says enabled while the member says disabled, so the helper must invert it:
    // true gives disabled == false. createRootOutput below follows the same rule.
    const std::unique_ptr<GraphOutput> enabled(createGraphOutput("o", 4, 2, "out", true));
    EXPECT_FALSE(enabled->disabled.value());
    EXPECT_EQ(enabled->channels.value(), 2u);
    EXPECT_EQ(enabled->attributes.description.value(), "out");
    const std::unique_ptr<GraphOutput> disabled(createGraphOutput("o", 4, 1, "", false));
    EXPECT_TRUE(disabled->disabled.value());

    const std::unique_ptr<RootOutput> root(createRootOutput(4, 7, 2, "tag", false));
    EXPECT_EQ(root->output.value(), 4u);
    EXPECT_EQ(root->format.value(), 7u);
    EXPECT_EQ(root->mipmaps.value(), 2u);
    EXPECT_EQ(root->usertag.value(), "tag");
    EXPECT_TRUE(root->disabled.value());
}

TEST(ContentFactories, IdentifyingMembersAreSet)
{
    const std::unique_ptr<Dependency> dependency(createDependency("?himself", 3, "package", 4, 5));
    // Matching one unbroken string checks the order and adjacency of the five elements as well as
    // their values.
    EXPECT_EQ(writeXml(*dependency).contains(QStringLiteral(
                  "<filename v=\"?himself\"/><uid v=\"3\"/><type v=\"package\"/><fileUID v=\"4\"/><versionUID v=\"5\"/>")),
              true);
    const std::unique_ptr<BinEmbedded> embedded(createBinEmbedded("QUJD", 3));
    EXPECT_EQ(embedded->strdata.value(), "QUJD");
    // The length is stored as passed in. It is not the length of the text, which has four
    // characters here.
    EXPECT_EQ(embedded->datalength.value(), 3u);
    EXPECT_EQ(embedded->format.value(), 0u);
    auto add = std::make_shared<Zelk::QLMData::Desc::Function>();
    add->identifier = "add";
    add->type = 256;
    // The node takes its function name and type from the description, so only the uid is passed
    // separately.
    const std::unique_ptr<FuncNode> node(createFuncNode(add, 12));
    EXPECT_EQ(node->function.value(), "add");
    EXPECT_EQ(node->type.value(), 256u);
    EXPECT_EQ(node->uid.value(), 12u);
    const std::unique_ptr<FxMapNode> fxNode(createFxMapNode("quadrant", 7, 8));
    EXPECT_EQ(fxNode->type.value(), "quadrant");
    EXPECT_EQ(fxNode->data.value(), 7u);
    EXPECT_EQ(fxNode->uid.value(), 8u);
    const std::unique_ptr<ParamInput> input(createParamInput("in", 1, true, 5));
    EXPECT_EQ(input->identifier.value(), "in");
    EXPECT_EQ(input->type.value(), 1u);
    EXPECT_TRUE(input->isConnectable.value());
    EXPECT_EQ(input->uid.value(), 5u);
    const std::unique_ptr<GUIObject> pin(createGUIObject(6, "start", "PIN", "NODE?1"));
    EXPECT_EQ(pin->GUIName.value(), "start");
    EXPECT_EQ(pin->type.value(), "PIN");
    EXPECT_EQ(pin->dependency.value(), "NODE?1");
    auto blend = std::make_shared<Zelk::QLMData::Desc::Filter>();
    blend->identifier = "blend";
    const std::unique_ptr<CompFilter> filter(createCompFilter(blend));
    EXPECT_EQ(filter->filter.value(), "blend");
    // A null description is accepted and gives a filter with an empty name.
    const std::unique_ptr<CompFilter> undescribed(createCompFilter(nullptr));
    EXPECT_EQ(undescribed->filter.value(), "");
    // The type comes first and the uid second, so swapping the two numbers would still compile.
    const std::unique_ptr<CompOutput> output(createCompOutput(2, 9));
    EXPECT_EQ(output->uid.value(), 9u);
    EXPECT_EQ(output->comptype.value(), 2u);
}
