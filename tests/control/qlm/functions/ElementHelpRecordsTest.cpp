// Help records read through the node controllers: compositing nodes of every
// implementation, their outputs, function and FX-map nodes, parameters by owner, and the
// function-graph controller's owner record and label.

#include "FunctionsTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/FxMapGraph.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/ElementDescriptions.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::BaseObject;
using Zelk::Data::DataPointerBox;
using Zelk::QLMData::ElementHelp;

namespace {

class ElementHelpRecordsTest : public VornikTest::FunctionsTest
{
protected:
    // `helped` is looked up once here and asserted, so compNode and the tests use it without
    // checking.
    void SetUp() override
    {
        FunctionsTest::SetUp();
        ASSERT_TRUE(openFunctions(QStringLiteral("help_records.qlm"), "help_records"));
        helped = dynamic_cast<Graph*>(resolve("helped"));
        ASSERT_TRUE(helped);
    }

    // Searches the graph's nodes in order for the uid and gives null when none has it. The casts
    // rely on the list holding nothing but compositing nodes.
    CompNode* compNode(unsigned int uid) const
    {
        for (BaseObject* child : helped->compNodes)
            if (static_cast<CompNode*>(child)->uid.value() == uid)
                return static_cast<CompNode*>(child);
        return nullptr;
    }

    // Puts a record in a fixed order, title, help, identifier, description, label, so that a
    // single comparison covers all five fields. The tables below are written in this order and the
    // first test clears entries by index, so a change here must be carried over to both.
    static std::vector<QString> fields(const ElementHelp& help)
    {
        return {help.title, help.help, help.identifier, help.description, help.label};
    }

    // Points into the opened package, which owns the graph.
    Graph* helped = nullptr;
};

TEST_F(ElementHelpRecordsTest, CompositingNodesByImplementation)
{
    struct Case
    {
        const char* what;
        unsigned int uid;
        // In the order of fields(). An empty second entry does not ask for an empty help text: it
        // marks one that must be there but is not compared.
        std::vector<QString> expected;
    };
    const std::vector<Case> cases = {
        {"a bitmap names its resource, the query left out", 1,
         {QStringLiteral("Bitmap"), {}, QStringLiteral("wood"), {}, {}}},
        {"a bitmap without query", 2, {QStringLiteral("Bitmap"), {}, QStringLiteral("wood"), {}, {}}},
        {"the primary input", 3,
         {QStringLiteral("Primary Input"),
          QStringLiteral("The<b> Primary Input</b> node represents a color or grayscale entry for the graph. It "
                         "represents the primary input entry if the current graph is used as a sub-graph"),
          QStringLiteral("albedo"), QStringLiteral("Base colour"), QStringLiteral("Albedo")}},
        {"another input", 4,
         {QStringLiteral("Input"), QStringLiteral("The <b>Input</b> node represents a color or grayscale entry for the graph"),
          QStringLiteral("mask"), {}, {}}},
        {"an input whose graph input is gone", 5,
         {QStringLiteral("Ghost Input"), QStringLiteral("This input node has lost its data"), {}, {}, {}}},
        {"an output", 6,
         {QStringLiteral("Output"),
          QStringLiteral("The <b>Output</b> node represents a color or grayscale output for the graph"),
          QStringLiteral("basecolor"), {}, QStringLiteral("Base Color")}},
        {"an output whose graph output is gone", 7,
         {QStringLiteral("Ghost Output"), QStringLiteral("This output node has lost its data"), {}, {}, {}}},
        // An instance's identifier and description are those of its controller's description.
        {"an instance", 8,
         {QStringLiteral("Instance"), QStringLiteral("The <b>Instance</b> filter contains a reference to another graph"),
          QStringLiteral("inner"), {}, QStringLiteral("Inner")}},
        {"an instance of a graph nowhere", 9,
         {QStringLiteral("Ghost Instance"),
          QStringLiteral("Represents a graph which cannot be located in any of the loaded Packages"),
          QStringLiteral("Ghost Graph"), {}, {}}},
    };
    for (const Case& test : cases) {
        // The uid is that of a node in help_records.qlm, so the table and that document have to
        // change together.
        const ElementHelp help = describeElement(DataPointerBox<BaseObject>(compNode(test.uid)));
        std::vector<QString> actual = fields(help);
        // The filter's and the instance filter's help texts are the descriptions' own.
        if (test.expected[1].isEmpty()) {
            EXPECT_FALSE(actual[1].isEmpty()) << test.what;
            // Cleared once it is known to hold text, so that the rest can be compared as a whole:
            // for uid 1 the record becomes "Bitmap", empty, "wood", empty, empty, as the table has
            // it.
            actual[1].clear();
        }
        // Uids 8 and 9 are the two instances. Their description is left out of the comparison,
        // whatever it holds.
        if (test.uid >= 8)
            actual[3].clear();
        EXPECT_EQ(actual, test.expected) << test.what;
    }

    // An output reads its connector, and falls back to its node.
    const ElementHelp output =
        describeElement(DataPointerBox<BaseObject>(static_cast<CompOutput*>(compNode(10)->compOutputs.at(0))));
    EXPECT_FALSE(output.title.isEmpty());
    // The connector's name serves as both title and identifier, so the two are compared with each
    // other and not with a fixed text.
    EXPECT_EQ(output.title, output.identifier);
    // Out of the live tree nothing is read.
    CompNode loose;
    // The node is on the stack and in no graph, so its record must equal a default one in all five
    // fields.
    EXPECT_EQ(fields(describeElement(DataPointerBox<BaseObject>(&loose))), fields(ElementHelp()));
}

TEST_F(ElementHelpRecordsTest, FunctionAndFxMapNodesAndParameters)
{
    FuncGraphController* calling = functionGraph("calling");
    ASSERT_TRUE(calling);
    // A uid without a controller gives an empty record, which makes the title and identifier
    // checks below fail instead of following a null pointer.
    const auto funcHelp = [&](unsigned int uid) {
        auto* controller = node(*calling, uid);
        return controller ? describeElement(DataPointerBox<BaseObject>(controller->getData().get())) : ElementHelp();
    };
    // An instance names the function it calls, or the ghost it is.
    EXPECT_EQ(funcHelp(1).identifier, QStringLiteral("called"));
    EXPECT_FALSE(funcHelp(1).title.isEmpty());
    EXPECT_EQ(funcHelp(2).identifier, QStringLiteral("Ghost Function"));
    // A plain node: the last part of its kind's label, no identifier.
    const ElementHelp getter = funcHelp(3);
    EXPECT_FALSE(getter.title.isEmpty());
    // The kind's label is a path with parts divided by slashes; a slash left in the title would
    // mean that more than the last part was taken.
    EXPECT_FALSE(getter.title.contains(QLatin1Char('/')));
    EXPECT_TRUE(getter.identifier.isEmpty());

    // The casts rely on help_records.qlm: node 13 must be a filter whose first parameter graph is
    // an FX-map graph.
    auto* fxmap = static_cast<CompFilter*>(compNode(13)->compImplementation.value());
    auto* fxGraph = static_cast<FxMapGraph*>(fxmap->paramsGraphs.at(0));
    // The index is the node's position in the graph, not its uid as in funcHelp: the quadrant
    // comes first, the dot second.
    const auto fxNode = [&](int index) {
        return describeElement(DataPointerBox<BaseObject>(fxGraph->paramsGraphNodes.at(index)));
    };
    EXPECT_EQ(fxNode(0).title, QStringLiteral("Quadrant"));
    EXPECT_EQ(fxNode(1).title, QStringLiteral("Dot"));
    EXPECT_EQ(fxNode(1).help, QStringLiteral("The <b>Dot</b> node is not doing anything"));

    // Parameters: "<label>[<owner>]", with no blank before the bracket.
    auto* record = static_cast<FxMapData*>(fxGraph->paramsGraphDatas.at(0));
    // Parameter lists hold plain base objects, so the cast relies on being handed an entry of such
    // a list.
    const auto parameterTitle = [](BaseObject* parameter) {
        return Zelk::QLMData::getParameterHelp(DataPointerBox<Parameter>(static_cast<Parameter*>(parameter))).title;
    };
    // The bracket names what owns the parameter: the FX-map node's kind, the filter's name for a
    // compositing node, or "Graph" for a graph's base parameter.
    EXPECT_EQ(parameterTitle(record->parameters.at(0)), QStringLiteral("Input Image Filtering[Quadrant]"));
    auto* blend = static_cast<CompFilter*>(compNode(12)->compImplementation.value());
    EXPECT_EQ(parameterTitle(blend->parameters.at(0)), QStringLiteral("Opacity[Blend]"));
    EXPECT_EQ(parameterTitle(helped->baseParameters.at(0)), QStringLiteral("Random Seed[Graph]"));
    // A value inside a parameter has its parameter's record.
    auto* parameter = static_cast<Parameter*>(blend->parameters.at(0));
    // The address is that of the value held inside the parameter, so the record has to be found
    // through its owner.
    EXPECT_EQ(describeElement(DataPointerBox<BaseObject>(&parameter->paramValue)).title, QStringLiteral("Opacity[Blend]"));
}

// The graph of a function tells its function's record; its label falls back from the
// function's label to its identifier.
TEST_F(ElementHelpRecordsTest, FunctionGraphOwnerDescription)
{
    FuncGraphController* called = functionGraph("called");
    ASSERT_TRUE(called);
    const ElementHelp owner = called->getOwnerDescription();
    EXPECT_EQ(owner.title, QStringLiteral("Function"));
    EXPECT_EQ(owner.identifier, QStringLiteral("called"));
    // The function has no label in the opened file, so its identifier stands in.
    EXPECT_EQ(called->getLabel(), QStringLiteral("called"));
    auto* function = dynamic_cast<Function*>(resolve("called"));
    // Three blanks make a label that is not empty yet shows nothing, which tells a check for blank
    // text from a check for empty text.
    edit([&](Zelk::Data::ModificationContext& context) { function->attributes.label.setValue(context, std::string("   ")); });
    EXPECT_EQ(called->getLabel(), QStringLiteral("called")) << "a blank label counts as none";
    edit([&](Zelk::Data::ModificationContext& context) { function->attributes.label.setValue(context, std::string("Called")); });
    EXPECT_EQ(called->getOwnerDescription().label, QStringLiteral("Called"));
    // `called` was fetched before both edits, so a controller already held must give the new label
    // without being looked up again.
    EXPECT_EQ(called->getLabel(), QStringLiteral("Called"));
}

} // namespace
