/*
 * Follows a graph input record through its life: built from a parameter description or a node's
 * live parameter, compared, turned into a ParamInput and read back from it. The equality rules get
 * their own test because the later tests lean on them, comparing whole records instead of single
 * fields. Records built by hand need no package, so these tests are plain ones. Just the last test
 * opens func_graphs, since it needs a real node with set values.
 */
#include "FunctionsTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/ColorValue.h"
#include "package/content/values/ParamInput.h"
#include "control/qlm/controllers/parameters/GraphInputCopy.h"

#include <limits>
#include <memory>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData;
using Zelk::Data::Vec;
using Float1 = Vec<float, 1>;
using Int1 = Vec<int, 1>;

namespace {

// Builds an INTEGER1 drop-down description around the given entries, so the cases of the test
// below differ in their value list alone.
Desc::DescParameter enumeration(std::vector<Desc::ValueListEntry> entries)
{
    Desc::DescParameter parameter;
    parameter.identifier = "mode";
    parameter.label = "Mode";
    parameter.type = Desc::Type::INTEGER1;
    parameter.flags = Desc::DescParameter::DropDownList;
    parameter.valueList = std::move(entries);
    return parameter;
}

TEST(ParamInputStructRecord, FromADescription)
{
    Desc::DescParameter parameter;
    parameter.identifier = "amount";
    // Three flags go in and the record must hold 0x100 alone: the extra flags of a description do
    // not reach the record's type.
    parameter.type = Desc::Type::FLOAT1 | Desc::Type::GRAYSCALE | 0x20000;
    parameter.defaultValue = Vec<float, 1>{{0.5f}};
    parameter.guiProperties["step"] = QStringLiteral("0.1");
    const GraphInputCopy record(parameter);
    EXPECT_EQ(record.type, 0x100u);
    EXPECT_EQ(boost::any_cast<Float1>(record.defaultValue)[0], 0.5f);
    EXPECT_EQ(record.guiProperties.at("step"), QStringLiteral("0.1"));
    EXPECT_EQ(record.uid, 0u);

    // One value list and the "parameters" text that the record must make of it.
    struct Case
    {
        std::vector<Desc::ValueListEntry> entries;
        const char* text;
    };
    // The text is an index followed by value;label for each visible entry. In "1;0;Off;1;On" the
    // index 1 is the place of the entry flagged 0x400, then come 0;Off and 1;On. In the last case
    // b is third in the list but second of the visible ones, so its index is 1 and not 2. An empty
    // list still gives "0", so the key is present there too.
    const std::vector<Case> cases = {
        {{}, "0"},
        {{{"off", 0, 0, "Off", ""}, {"on", 1, 0x400, "On", ""}}, "1;0;Off;1;On"},
        // A hidden entry is left out and counts in no index.
        {{{"h", 7, Desc::ValueListEntry::Hidden, "Hidden", ""}, {"a", 2, 0, "A", ""}, {"b", 3, 0x800, "B", ""}},
         "1;2;A;3;B"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(GraphInputCopy(enumeration(test.entries)).guiProperties.at("parameters"), QString::fromLatin1(test.text));
}

TEST(ParamInputStructRecord, EqualityIgnoresTheUidAndComparesDefaultsByType)
{
    // Sets just the fields under test; the others keep their defaults, so two records made here
    // can differ in type or default value alone.
    const auto record = [](unsigned int type, boost::any value) {
        GraphInputCopy result;
        result.identifier = QStringLiteral("x");
        result.type = type;
        result.defaultValue = std::move(value);
        return result;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GraphInputCopy a = record(Desc::Type::FLOAT1, Vec<float, 1>{{1.f}});
    GraphInputCopy b = a;
    // The records are copies up to here, so the uid 9 is their sole difference and must not count.
    b.uid = 9;
    EXPECT_TRUE(a == b);
    struct Case
    {
        const char* name;
        GraphInputCopy left;
        GraphInputCopy right;
        bool equal;
    };
    // Same type, default and identifier as a; the one added property must be enough to make the
    // two unequal.
    GraphInputCopy tagged = a;
    tagged.guiProperties["editorID"] = QStringLiteral("slider");
    // Defaults compare by value, component by component: NaN is unequal to itself, so a record
    // with a NaN default does not even equal its twin. A missing default equals another missing
    // one but not a held 0. Colours compare whole, so the same components with "A" and "B" as the
    // id differ.
    const std::vector<Case> cases = {
        {"NaN defaults", record(Desc::Type::FLOAT1, Vec<float, 1>{{nan}}), record(Desc::Type::FLOAT1, Vec<float, 1>{{nan}}), false},
        {"no defaults", record(Desc::Type::INTEGER1, {}), record(Desc::Type::INTEGER1, {}), true},
        {"one default missing", record(Desc::Type::INTEGER1, {}), record(Desc::Type::INTEGER1, Vec<int, 1>{{0}}), false},
        {"other component", record(Desc::Type::INTEGER2, Vec<int, 2>{{1, 2}}), record(Desc::Type::INTEGER2, Vec<int, 2>{{1, 3}}), false},
        {"colours with other ids",
         record(Desc::Type::FLOAT3, Zelk::Data::Color<Vec<float, 3>>{{{1.f, 0.f, 0.f}}, 5, "A"}),
         record(Desc::Type::FLOAT3, Zelk::Data::Color<Vec<float, 3>>{{{1.f, 0.f, 0.f}}, 5, "B"}), false},
        // A held class that is not the type's never equals, and never throws.
        {"held class not the type's", record(Desc::Type::FLOAT2, Vec<int, 2>{{1, 2}}), record(Desc::Type::FLOAT2, Vec<int, 2>{{1, 2}}), false},
        {"text", record(Desc::Type::PATH, std::string("a")), record(Desc::Type::PATH, std::string("a")), true},
        {"GUI properties", a, tagged, false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.left == test.right, test.equal) << test.name;
}

TEST(ParamInputStructRecord, CreatesAnInputWithoutHistory)
{
    GraphInputCopy record;
    record.identifier = QStringLiteral("tint");
    record.uid = 12;
    record.type = Desc::Type::FLOAT3;
    record.defaultValue = Vec<float, 3>{{1.f, 0.5f, 0.f}};
    record.label = QStringLiteral("Tint");
    record.group = QStringLiteral("Colour");
    record.isConnectable = true;
    // The two properties part ways in the input: editorID becomes the name of the default widget,
    // and what remains, here min, becomes its options. That is why one option is expected below
    // and not two.
    record.guiProperties = {{"editorID", QStringLiteral("color")}, {"min", QStringLiteral("0")}};
    const std::unique_ptr<Content::ParamInput> input(record.createParamInput());
    EXPECT_EQ(input->identifier.value(), "tint");
    // Checked by itself because the record comparison at the end ignores the uid and would not
    // notice a lost one.
    EXPECT_EQ(input->uid.value(), 12u);
    EXPECT_EQ(input->defaultWidget.name.value(), "color");
    ASSERT_EQ(input->defaultWidget.options.size(), 1u);
    EXPECT_EQ(static_cast<Content::Option*>(input->defaultWidget.options.at(0))->name.value(), "min");
    // Read back, the record is the same.
    EXPECT_TRUE(GraphInputCopy(Zelk::Data::DataPointerBox<Content::ParamInput>(input.get())) == record);
}

// Adds nothing to the fixture. The name matters because TEST_F names the suite after its fixture
// class.
class ParamInputStructFromNode : public VornikTest::FunctionsTest
{
};

// A node parameter exposed as a graph input: the description's record with the current
// value; an unsigned INTEGER1 keeps its 32 bits; the value converts to the resolved type.
TEST_F(ParamInputStructFromNode, ExposesTheCurrentValue)
{
    // Has to come before resolve, which looks paths up in the package opened here.
    ASSERT_TRUE(openFunctions(QStringLiteral("func_graphs.qlm"), "func_graphs"));
    auto* graph = dynamic_cast<Content::Graph*>(resolve("procs"));
    ASSERT_NE(graph, nullptr);
    Content::CompNode* node = nullptr;
    for (Zelk::Data::BaseObject* child : graph->compNodes)
        if (static_cast<Content::CompNode*>(child)->uid.value() == 83)
            node = static_cast<Content::CompNode*>(child);
    ASSERT_NE(node, nullptr);
    const Zelk::Data::DataPointerBox<Content::Node> box(node);

    const GraphInputCopy mode = makeParamInputStructFromParameter("blendingmode", box);
    EXPECT_EQ(mode.identifier, QStringLiteral("blendingmode"));
    EXPECT_EQ(mode.type, static_cast<unsigned int>(Desc::Type::INTEGER1));
    // The pointer form of any_cast gives null on another held class, so a wrong class ends the
    // test here instead of throwing in the next line.
    ASSERT_NE(boost::any_cast<Int1>(&mode.defaultValue), nullptr);
    // An unsigned value with all 32 bits set, 4294967295, reads as -1 in the signed vector.
    EXPECT_EQ(boost::any_cast<Int1>(mode.defaultValue)[0], -1);
    // Index 0, then the value 0 of the first entry; the labels and the further entries are left
    // open.
    EXPECT_TRUE(mode.guiProperties.at("parameters").startsWith(QStringLiteral("0;0;")));

    const GraphInputCopy opacity = makeParamInputStructFromParameter("opacitymult", box);
    EXPECT_EQ(opacity.type, static_cast<unsigned int>(Desc::Type::FLOAT1));
    EXPECT_EQ(boost::any_cast<Float1>(opacity.defaultValue)[0], 0.25f);

    // An unknown identifier and an empty node box both give a default record rather than an error,
    // so a caller has to test for that result.
    EXPECT_TRUE(makeParamInputStructFromParameter("nothing", box) == GraphInputCopy());
    EXPECT_TRUE(makeParamInputStructFromParameter("opacitymult", {}) == GraphInputCopy());
}

} // namespace
