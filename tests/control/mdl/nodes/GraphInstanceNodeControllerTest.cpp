// Nodes instancing another MDL graph: operands standing for the referenced graph's inputs,
// answers read from that graph at each call, default values synchronised once, reset, the
// ghost answers without the graph, and graphs instancing themselves.

#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/types/MDLType.h"
#include "control/module/UndoableModification.h"
#include "package/content/Package.h"
#include "tests/control/mdl/MDLControlTestSupport.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

using Names = std::vector<std::string>;
using ModuleControlTest::inputIdentifiers;
using ModuleControlTest::outputIdentifiers;

// Step name by which the tests pick the synchronisation out of the other steps recorded while
// controllers are built.
const QString syncText = QStringLiteral("Synchronize MDL Graph instance input's default values");

// SetUp requests no instance controller, because building one already synchronises default values.
// Tests can thus read the stored operands before that happens.
class GraphInstanceNodeControllerTest : public MDLControlFixture
{
protected:
    void SetUp() override
    {
        MDLControlFixture::SetUp();
        ASSERT_TRUE(loadControls(QStringLiteral("instances.qlm")));
    }

    // The first request for a graph builds its controllers and may change stored operands; later
    // requests return what exists.
    MDLGraphNodeControllerMDLGraphInstance* instance(const std::string& graphName, unsigned int uid = 1)
    {
        return dynamic_cast<MDLGraphNodeControllerMDLGraphInstance*>(node(mdlController(graphName), uid));
    }
    // Looks in the first node of the graph, which must be the instance. Operands that hold no
    // plain value are skipped, and an unknown name gives null.
    MDLOperandValue* operand(const std::string& graphName, const std::string& name)
    {
        MDLGraph* content = graph(graphName);
        for (Zelk::Data::BaseObject* child : content->nodes.itemAt(0)->implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>()->operands)
            if (auto* value = dynamic_cast<MDLOperandValue*>(child); value && value->name.value() == name)
                return value;
        return nullptr;
    }
    // The named operand must exist, since it is dereferenced without a check.
    std::vector<float> numbers(const std::string& graphName, const std::string& name)
    {
        std::vector<float> result;
        // Splits at semicolons and spaces alike, so scalars and vectors need no separate parsing.
        // Text that is no number turns into 0, as toFloat() does on failure.
        for (const QString& part : QString::fromStdString(operand(graphName, name)->value.value()).split(QRegularExpression("[; ]"), Qt::SkipEmptyParts))
            result.push_back(part.toFloat());
        return result;
    }
    QStringList stepNames()
    {
        QStringList names;
        for (const Step& step : steps())
            names.append(step.name);
        return names;
    }
    // Changes the stored graph directly as one undoable step, bypassing the node controllers, so
    // that their reaction to outside edits can be observed.
    static void edit(const std::function<void(Zelk::Data::ModificationContext&)>& step)
    {
        Dyx::ModuleDataControl::modifyUndoable(step, QStringLiteral("edit"));
    }
};

TEST_F(GraphInstanceNodeControllerTest, OperandsStandForTheReferencedGraphsInputs)
{
    MDLGraphNodeControllerMDLGraphInstance* gi = instance("uses_layer");
    ASSERT_TRUE(node);
    MDLGraphController* layer = mdlController("layer");
    EXPECT_EQ(gi->getReferencedGraphController(), layer);
    // The instance hands out the annotation list of the referenced graph itself, not one of its
    // own.
    EXPECT_EQ(gi->getAnnotationListController(), layer->getAnnotationListController());
    // Connectors come from the stored operands: "nope" has one although the referenced graph has
    // no such input.
    EXPECT_EQ(inputIdentifiers(*gi), (Names{"weight", "tint", "nope"}));
    EXPECT_EQ(outputIdentifiers(*gi), (Names{"output"}));
    EXPECT_EQ(gi->getIdentifier(), layer->getIdentifier());
    EXPECT_EQ(gi->getOutputTypeDescriptor("output").name, gi->getOutputType(7).type->getName());
    EXPECT_NE(gi->getOutputTypeDescriptor("output").name.find("material"), std::string::npos);

    // Types, texts and definition parameters come from the constants of those names.
    auto* weight = dynamic_cast<MDLGraphNodeControllerConstant*>(gi->getReferencedInputNodeController("weight"));
    ASSERT_TRUE(weight);
    // The very controller of the constant in the other graph, so changes made there show at once.
    EXPECT_EQ(weight, node(layer, 1));
    EXPECT_EQ(gi->getInputTypeDescriptor("weight").name, weight->getOutputTypeDescriptor("output").name);
    EXPECT_EQ(gi->getInputTypeDescriptor("tint").name, node(layer, 2)->getOutputTypeDescriptor("output").name);
    // Without a constant of that name the type name is empty, while the connector stays.
    EXPECT_EQ(gi->getInputTypeDescriptor("nope").name, "");
    // The placeholders reveal whether the call wrote to its arguments: for "weight" both are
    // replaced, for "nope" the label must survive.
    QString label = QStringLiteral("as given"), description = QStringLiteral("as given");
    gi->getInputGuiInfos("weight", label, description);
    EXPECT_EQ(label, QStringLiteral("Weight"));
    EXPECT_EQ(description, QStringLiteral("How much"));
    label = QStringLiteral("as given");
    gi->getInputGuiInfos("nope", label, description);
    EXPECT_EQ(label, QStringLiteral("as given"));
    // "weight" feeds parameter x of scale in the referenced graph; "tint" feeds nothing.
    ASSERT_TRUE(gi->getDefinitionParameter("weight"));
    // The name is the one used by the function behind the input, "x", and not the operand's own
    // name "weight".
    EXPECT_EQ(gi->getParameterName("weight"), "x");
    EXPECT_FALSE(gi->getDefinitionParameter("tint"));

    // The instance of a graph of the dependency package.
    MDLGraphNodeControllerMDLGraphInstance* library = instance("uses_library");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->getIdentifier(), QStringLiteral("lib_graph"));
    EXPECT_EQ(inputIdentifiers(*library), (Names{"amount"}));
    EXPECT_FALSE(library->getInputTypeDescriptor("amount").name.empty());
}

// Compares the stored operands before and after the first request, which makes the order of the
// first two lines essential.
TEST_F(GraphInstanceNodeControllerTest, DefaultValuesAreSynchronisedOnceWhenTheControllerIsBuilt)
{
    ASSERT_EQ(numbers("uses_layer", "weight"), (std::vector<float>{0.1f}));
    ASSERT_TRUE(instance("uses_layer"));
    // Only the operand still marked default and naming an input takes the input's value.
    EXPECT_EQ(numbers("uses_layer", "weight"), (std::vector<float>{0.5f}));
    EXPECT_TRUE(operand("uses_layer", "weight")->metaData.isDefaultValue.value());
    // Not marked default, so it keeps its zeros although the referenced input holds 1, 0.5, 0.
    EXPECT_EQ(numbers("uses_layer", "tint"), (std::vector<float>{0, 0, 0}));
    // Stays at 0.2, as there is no input of that name to take a value from.
    EXPECT_EQ(numbers("uses_layer", "nope"), (std::vector<float>{0.2f}));
    EXPECT_EQ(stepNames().count(syncText), 1);
    // A second request builds nothing.
    commands.clear();
    instance("uses_layer");
    EXPECT_TRUE(steps().empty());

    // The synchronisation is one undo step.
    ASSERT_TRUE(instance("uses_library"));
    std::vector<Step> recorded = takeSteps();
    EXPECT_EQ(numbers("uses_library", "amount"), (std::vector<float>{0.75f}));
    // Building the controllers may record other steps too, so the undo is limited to those with
    // the synchronisation's name.
    for (const Step& step : recorded)
        if (step.name == syncText)
            step.undo();
    EXPECT_EQ(numbers("uses_library", "amount"), (std::vector<float>{0.0f}));
}

// In contrast to the automatic synchronisation, an explicit reset also overwrites an operand that
// is not marked default.
TEST_F(GraphInstanceNodeControllerTest, ResetCopiesTheReferencedInputsValueAndMarksItDefault)
{
    MDLGraphNodeControllerMDLGraphInstance* gi = instance("uses_layer");
    // Removes the synchronisation recorded while the controller was built; the reset must then be
    // the single step.
    commands.clear();
    EXPECT_TRUE(gi->resetParameterToDefault("tint"));
    EXPECT_EQ(numbers("uses_layer", "tint"), (std::vector<float>{1.0f, 0.5f, 0.0f}));
    EXPECT_TRUE(operand("uses_layer", "tint")->metaData.isDefaultValue.value());
    std::vector<Step> recorded = takeSteps();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].name, QStringLiteral("Reset MDL parameter value"));
    // Value and default mark were changed together and have to return together.
    recorded[0].undo();
    EXPECT_EQ(numbers("uses_layer", "tint"), (std::vector<float>{0, 0, 0}));
    EXPECT_FALSE(operand("uses_layer", "tint")->metaData.isDefaultValue.value());
    // Without an input of that name there is nothing to copy.
    EXPECT_FALSE(gi->resetParameterToDefault("nope"));
    // A refused reset leaves its reason in failure() and writes nothing, as the empty step list
    // confirms.
    EXPECT_EQ(gi->failure(), QStringLiteral("the referenced graph has no input 'nope' to copy"));
    EXPECT_TRUE(steps().empty());
}

// Edits the referenced graph and then the operand list while the instance controller already
// exists, to show that neither is answered from an outdated copy.
TEST_F(GraphInstanceNodeControllerTest, AnswersAndConnectorsFollowTheGraphAndTheOperands)
{
    MDLGraphNodeControllerMDLGraphInstance* gi = instance("uses_layer");
    MDLGraphController* layer = mdlController("layer");
    layer->setLabel(QStringLiteral("Layered"));
    EXPECT_EQ(gi->getLabel(), QStringLiteral("Layered"));
    layer->setDescription("Two inputs");
    EXPECT_EQ(gi->getDescription(), QStringLiteral("Two inputs"));
    // The operand keeps its old name "weight", which now matches no constant, so its type and
    // parameter disappear.
    dynamic_cast<MDLGraphNodeControllerConstant*>(node(layer, 1))->setConstantName("amount");
    EXPECT_EQ(gi->getInputTypeDescriptor("weight").name, "");
    EXPECT_FALSE(gi->getDefinitionParameter("weight"));

    // An operand inserted first gets its connector last; a removal takes exactly its own.
    auto* implementation = graph("uses_layer")->nodes.itemAt(0)->implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>();
    auto* added = new MDLOperandValue();
    // Filled in without history, because the operand is not in the graph yet; the insertion is the
    // step to be undone.
    added->name.setValueWithoutHistory("amount");
    added->type.setValueWithoutHistory("mdl::float");
    added->value.setValueWithoutHistory("1");
    edit([&](Zelk::Data::ModificationContext& context) { implementation->operands.insert(context, 0, added); });
    EXPECT_EQ(inputIdentifiers(*gi), (Names{"weight", "tint", "nope", "amount"}));
    // The new operand bears the constant's new name and therefore finds its type.
    EXPECT_FALSE(gi->getInputTypeDescriptor("amount").name.empty());
    // After the insertion the operands are amount, weight, tint, nope, so item 2 is "tint",
    // although the connector order differs.
    edit([&](Zelk::Data::ModificationContext& context) { implementation->operands.erase(context, implementation->operands.itemAt(2)); });
    EXPECT_EQ(inputIdentifiers(*gi), (Names{"weight", "nope", "amount"}));
    std::vector<Step> recorded = takeSteps();
    // The last step is the removal. Undoing it puts the operand back in its old place, but its
    // connector is created anew and goes to the end.
    recorded.back().undo();
    EXPECT_EQ(inputIdentifiers(*gi), (Names{"weight", "nope", "amount", "tint"}));
}

// Covers two ways to lose the reference: the graph is removed while the instance is in use, or the
// stored path never led anywhere.
TEST_F(GraphInstanceNodeControllerTest, WithoutTheReferencedGraphTheNodeReadsAsAGhost)
{
    MDLGraphNodeControllerMDLGraphInstance* gi = instance("uses_layer");
    MDLGraph* layer = graph("layer");
    auto* package = Zelk::Data::findAncestor<Zelk::QLMData::Content::Package>(layer);
    // Takes the referenced graph out of its package. The instance belongs to another graph, so gi
    // stays usable.
    edit([&](Zelk::Data::ModificationContext& context) { package->content.erase(context, layer); });
    EXPECT_EQ(gi->getReferencedGraphController(), nullptr);
    EXPECT_EQ(gi->getIdentifier(), QStringLiteral("MDL Graph instance"));
    EXPECT_EQ(gi->getLabel(), QString());
    EXPECT_EQ(gi->getInputTypeDescriptor("weight").name, "");
    EXPECT_FALSE(gi->getDefinitionParameter("weight"));
    // Connectors depend on the operands, not on the referenced graph, and so survive its removal
    // along with any links that name them.
    EXPECT_EQ(inputIdentifiers(*gi), (Names{"weight", "tint", "nope"}));
    // After the undo the reference resolves again without the instance controller being rebuilt.
    takeSteps().back().undo();
    EXPECT_EQ(gi->getReferencedGraphController(), mdlController("layer"));

    // A path naming nothing: connectors for every operand, one warning each.
    VornikTest::ScopedWarnings warnings;
    MDLGraphNodeControllerMDLGraphInstance* missing = instance("missing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->getIdentifier(), QStringLiteral("MDL Graph instance"));
    EXPECT_EQ(inputIdentifiers(*missing), (Names{"a", "b"}));
    // Two operands, "a" and "b", hence two warnings. The collector has to be in place before the
    // first request, as building is what emits them.
    EXPECT_EQ(warnings.list().filter(QStringLiteral("Referenced MDL Graph not found")).size(), 2);
    EXPECT_EQ(numbers("missing", "a"), (std::vector<float>{0.0f}));
}

// Graphs instancing themselves, directly or through another graph: the reference that
// closes the chain reads as unresolved while the controllers are built, and nothing recurses.
TEST_F(GraphInstanceNodeControllerTest, SelfInstancingChainsEnd)
{
    // "loop_a" closes its chain through "loop_b", "self" closes it directly.
    for (const char* first : {"loop_a", "self"}) {
        SCOPED_TRACE(first);
        // Through the module graph controller lookup, which caches what it is answered.
        auto* module = Dyx::ModuleDataControl::ModuleGraphController::sGetController(
            Dyx::ModuleDataControl::ModuleGraphController::GraphBox(graph(first)));
        ASSERT_TRUE(module);
        // Both lookups must agree on one controller; a second one created while the chain was
        // being built would show here.
        EXPECT_EQ(module, mdlController(first));
    }
    EXPECT_EQ(Dyx::ModuleDataControl::ModuleGraphController::sGetController(
                  Dyx::ModuleDataControl::ModuleGraphController::GraphBox(graph("loop_b"))),
              mdlController("loop_b"));
    // Once built, the references answer.
    EXPECT_EQ(instance("loop_a")->getReferencedGraphController(), mdlController("loop_b"));
    // The unresolved answer given during building must not stick: afterwards both directions of
    // the loop resolve.
    EXPECT_EQ(instance("loop_b")->getReferencedGraphController(), mdlController("loop_a"));
    MDLGraphNodeControllerMDLGraphInstance* self = instance("self");
    EXPECT_EQ(self->getReferencedGraphController(), mdlController("self"));
    // The type comes from the constant "s" and needs no walk along the links, so it is available
    // even in a loop.
    EXPECT_FALSE(self->getInputTypeDescriptor("s").name.empty());
    // Its input "s" feeds the instance itself: asking for the parameter behind it ends.
    EXPECT_FALSE(self->getDefinitionParameter("s"));
    // The same holds when the search passes through another graph before it comes back to where it
    // started.
    EXPECT_FALSE(instance("loop_b")->getDefinitionParameter("s"));
}

} // namespace
} // namespace MDLControlTest
