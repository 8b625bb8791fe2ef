// Value-type questions about nodes and parameters, the package content walk and module
// values of QLM constants.
#include "FunctionsTestSupport.h"

#include "data/attribute/Vec.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/values/ModuleValueFromAny.h"
#include "control/qlm/values/PackageContentUtilities.h"
#include "control/qlm/controllers/parameters/ParameterController.h"

#include <QString>

#include <array>
#include <cmath>
#include <optional>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData;
using Zelk::Data::Vec;

namespace {

// Builds a node outside any document, so the values are set without history. A type of 0 leaves
// the node without outputs, which the tables below use for "nothing to resolve against".
std::unique_ptr<Content::CompNode> nodeWithOutput(unsigned int type)
{
    auto node = std::make_unique<Content::CompNode>();
    if (type) {
        auto* output = new Content::CompOutput;
        output->comptype.setValueWithoutHistory(type);
        node->compOutputs.pushBackWithoutHistory(output);
    }
    return node;
}

// The wanted mask is resolved against the node's first output. A COLOR output carries FLOAT4
// values, so a wanted FLOAT4 | COLOR gives FLOAT4, while COLOR alone holds no value type and gives
// nothing. STRING resolves to itself even without an output; FLOAT1 | FLOAT2 without one stays
// undecided.
TEST(ContentValueTypes, NodeOutputsAndParameters)
{
    using namespace Desc::Type;
    struct Case
    {
        unsigned int output; // 0: no output
        // Empty both for a node without outputs and for a STRING output, which has no value type
        // here.
        std::optional<int> outputValueType;
        int wanted;
        std::optional<int> resolved;
    };
    const std::vector<Case> cases = {
        {COLOR, FLOAT4, COLOR, std::nullopt},
        {COLOR, FLOAT4, FLOAT4 | COLOR, FLOAT4},
        {GRAYSCALE, FLOAT1, FLOAT1 | FLOAT4, FLOAT1},
        {INTEGER2, INTEGER2, INTEGER2 | FLOAT2, INTEGER2},
        {STRING, std::nullopt, STRING, STRING},
        {0, std::nullopt, FLOAT1 | FLOAT2, std::nullopt},
        {0, std::nullopt, STRING, STRING},
    };
    for (const Case& test : cases) {
        const auto node = nodeWithOutput(test.output);
        EXPECT_EQ(getNodeOutputValueType(node.get()), test.outputValueType) << test.output;
        EXPECT_EQ(resolveValueType(test.wanted, node.get()), test.resolved) << test.output << " " << test.wanted;
    }
    EXPECT_EQ(resolveValueType(STRING, nullptr), STRING);
    EXPECT_FALSE(isValueType(8));
    EXPECT_FALSE(isValueType(COLOR));
    EXPECT_TRUE(isValueType(STRING));

    // The first two rows differ in `kind` alone and the third in `disabled` alone, so each shows
    // one condition that rules a function out. The other rows vary the output: FLOAT4 | FLOAT1
    // fits COLOR but not INTEGER1, and COLOR | GRAYSCALE names no value type to return.
    struct Parameter
    {
        unsigned int type;
        int kind;
        bool disabled;
        unsigned int output;
        bool canHave;
    };
    const std::vector<Parameter> parameters = {
        {FLOAT1, 1, false, 0, true},
        {FLOAT1, 0, false, 0, false},
        {FLOAT1, 1, true, 0, false},
        {FLOAT4 | FLOAT1, 1, false, COLOR, true},
        {FLOAT4 | FLOAT1, 1, false, INTEGER1, false},
        {COLOR | GRAYSCALE, 1, false, GRAYSCALE, false},
    };
    const Zelk::Data::DataPointerBox<ParameterController::ParameterList> none;
    for (const Parameter& test : parameters) {
        // Declared before the controller, which gets its address, so that it is destroyed after
        // it.
        Desc::DescParameter description;
        description.identifier = "p";
        description.type = test.type;
        if (test.disabled)
            description.guiProperties["disableFunction"] = QStringLiteral("1");
        const ParameterController controller(&description, false, test.kind, none);
        const auto node = nodeWithOutput(test.output);
        EXPECT_EQ(canHaveFunction(&controller, node.get()), test.canHave) << test.type << " " << test.kind;
    }
    EXPECT_FALSE(canHaveFunction(nullptr, nullptr));
}

class PackageWalkTest : public VornikTest::FunctionsTest
{
};

TEST_F(PackageWalkTest, VisitsThePackageAndItsContentInOrderAndStops)
{
    ASSERT_TRUE(openUnfinished(QStringLiteral("func_functions.qlm"), "func_functions"));
    std::vector<std::string> seen;
    // Returning false ends the walk, here at "calls_uvtile". An object that is not a
    // ContentObjectBase is recorded as "package".
    const auto record = [&seen](const Zelk::Data::BaseObject* object) {
        const auto* element = dynamic_cast<const Content::ContentObjectBase*>(object);
        seen.push_back(element ? element->identifier.value() : std::string("package"));
        return seen.back() != "calls_uvtile";
    };
    // The false result tells that the callback stopped the walk; the element it stopped at has
    // been recorded too.
    EXPECT_FALSE(visitPackageContent(package.get(), record));
    EXPECT_EQ(seen, (std::vector<std::string>{"package", "uses_uvtile", "calls_uvtile"}));
    seen.clear();
    // With 0 as the last argument only the package itself is visited, and the walk counts as
    // complete because the callback never refused.
    EXPECT_TRUE(visitPackageContent(package.get(), record, 0));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(ModuleValueFromAny, EveryQlmValueType)
{
    struct Case
    {
        boost::any value;
        int kind; // 0: no value
    };
    // The stored type must match exactly: 7u and Vec<int, 1> both give kind 6, but a plain int 7
    // gives no value, nor do a double or a QString. The text is wrapped in std::string because a
    // bare literal would be stored as a character pointer.
    const std::vector<Case> cases = {
        {true, 2}, {Vec<float, 1>{{0.5f}}, 14}, {Vec<float, 2>{}, 15}, {Vec<float, 3>{}, 16}, {Vec<float, 4>{}, 17},
        {7u, 6}, {Vec<int, 1>{{3}}, 6}, {Vec<int, 2>{}, 7}, {Vec<int, 3>{}, 8}, {Vec<int, 4>{}, 9},
        {std::string("s"), 29}, {2.0, 0}, {7, 0}, {QString(), 0}, {boost::any(), 0},
    };
    for (const Case& test : cases) {
        const auto data = moduleDataFromAny(&test.value);
        EXPECT_EQ(data ? data->type.kind : 0, test.kind) << test.value.type().name();
    }
    EXPECT_EQ(moduleDataFromAny(nullptr), nullptr);
    // 4294967295 is 2^32 - 1, all 32 bits set, which read as a signed int is -1.
    const boost::any all = 4294967295u;
    const auto minusOne = moduleDataFromAny(&all);
    EXPECT_EQ(*static_cast<const int*>(minusOne->getValuePointer()), -1);
    const boost::any vector = Vec<int, 3>{{1, -2, 3}};
    const auto components = moduleDataFromAny(&vector);
    // The untyped pointer must be cast to the storage of the value's kind, three ints for kind 8.
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((*static_cast<const std::array<int, 3>*>(components->getValuePointer())), (std::array<int, 3>{1, -2, 3}));
}

} // namespace
