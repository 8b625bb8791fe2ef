/*
 * Checks the controllers of constant nodes against the graph "constants" of the test document.
 * SetUp loads the document and empties the recorded undo steps, so that takeSteps() in a test
 * hands back what that test itself caused since its last call. The tests then follow two routes:
 * they change something through a controller and read the stored graph, or write to the stored
 * graph and ask the controller. Undo and redo are replayed on the returned steps, which shows
 * whether one user action is held together in one step. The nodes are addressed by uid, and their
 * names, types and exposure come from the loaded document.
 */
#include "tests/control/mdl/MDLControlTestSupport.h"

#include "control/mdl/parameters/MDLAnnotationListController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

using Zelk::QLMDataControl::ConnectorType;

class ConstantNodeControllerTest : public MDLControlFixture
{
protected:
    // Prepares the shared graph controller. The assertions are fatal: when one fails here,
    // googletest does not run the test body, so the tests can use graphController without checking
    // it.
    void SetUp() override
    {
        MDLControlFixture::SetUp();
        ASSERT_TRUE(loadControls());
        graphController = mdlController("constants");
        ASSERT_TRUE(graphController);
        // Drops the steps recorded while loading and building. Without this, the exact step counts
        // in the tests would include them.
        takeSteps();
    }

    // Gives null when the node's controller is of another class. Tests that dereference the result
    // directly rely on the uids of the test document.
    MDLGraphNodeControllerConstant* constant(unsigned int uid) const
    {
        return dynamic_cast<MDLGraphNodeControllerConstant*>(node(graphController, uid));
    }

    // Reads the uids from the stored graph and not from a controller, in stored order. The order
    // matters to the callers: exposing node 2 has to append it, turning 1, 77, 6 into 1, 77, 6, 2.
    std::vector<unsigned int> inputUids() const
    {
        std::vector<unsigned int> uids;
        for (Zelk::Data::BaseObject* child : graph("constants")->inputs)
            uids.push_back(static_cast<MDLInput*>(child)->nodeUid.value());
        return uids;
    }

    MDLGraphController* graphController = nullptr;
};

// Walks one table over six constants and compares both connector sides, then looks at struct
// members and at the annotation lists.
TEST_F(ConstantNodeControllerTest, ConnectorsAndTypesFollowTheOperandAndTheExposure)
{
    struct Case
    {
        unsigned int uid;
        std::string input;
        ConnectorType inputType;
        ConnectorType outputType;
        // Expected answer for output index 0; the typeless constant in the table expects 0,
        // neither varying nor uniform.
        int outputModifier;
    };
    // Input and output agree in type name except for node 5, where the input reports an empty name
    // and the output "*". Node 3 may be called "float" here because it is not exposed; exposing it
    // forces another name.
    const std::vector<Case> cases = {
        {1, "value", {1, 0, "mdl::float"}, {1, 0, "mdl::float"}, Zelk::IRay::MDLTypeBase::Varying},
        // Not exposed: uniform whatever is stored.
        {2, "value", {1, 0, "mdl::float"}, {1, 0, "mdl::float"}, Zelk::IRay::MDLTypeBase::Uniform},
        {3, "float", {1, 0, "mdl::float"}, {1, 0, "mdl::float"}, Zelk::IRay::MDLTypeBase::Uniform},
        {4, "p", {1, 0, "mdl::ctl::pair"}, {1, 0, "mdl::ctl::pair"}, Zelk::IRay::MDLTypeBase::Uniform},
        // A type the runtime does not know: no type anywhere.
        {5, "odd", {1, 0, ""}, {1, 0, "*"}, 0},
        {6, "list", {1, 0, "mdl::float[2]"}, {1, 0, "mdl::float[2]"}, Zelk::IRay::MDLTypeBase::Uniform},
    };
    for (const Case& c : cases) {
        // All rows share the same assertion lines, so the uid in the trace is what tells the
        // failing row.
        SCOPED_TRACE(c.uid);
        MDLGraphNodeControllerConstant* controller = constant(c.uid);
        // Fatal on purpose, since the following lines dereference the controller.
        ASSERT_TRUE(controller);
        EXPECT_EQ(ModuleControlTest::inputIdentifiers(*controller), std::vector<std::string>{c.input});
        EXPECT_EQ(ModuleControlTest::outputIdentifiers(*controller), std::vector<std::string>{"output"});
        EXPECT_EQ(controller->getInputTypeDescriptor(c.input), c.inputType);
        EXPECT_EQ(controller->getOutputTypeDescriptor("output"), c.outputType);
        EXPECT_EQ(controller->getOutputTypeModifier(0), c.outputModifier);
    }
    // Members of a struct constant are typed inputs too.
    const auto member = constant(4)->getInputType("a");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->getName(), "mdl::float");
    // A name that is no member of the struct yields an empty type, not that of the struct itself.
    EXPECT_FALSE(constant(4)->getInputType("nothing"));
    // The identifier is the type name without its "mdl::" prefix; the constant's own name,
    // "value", plays no part in it.
    EXPECT_EQ(constant(1)->getIdentifier(), QStringLiteral("float"));

    // Constants carry the annotations of a published parameter; sampled types also usage
    // and gamma type.
    const auto paths = [this](unsigned int uid) {
        // Collects the signatures in list order, so the comparisons below check the order of the
        // annotations as well as their presence.
        std::vector<std::string> result;
        for (Zelk::Data::BaseObject* child : *constant(uid)->getAnnotationListController()->getAnnotationList())
            result.push_back(static_cast<MDLAnnotation*>(child)->mdlPath.value());
        return result;
    };
    const std::vector<std::string> common = {MDLAnnotationListController::descriptionSignature,
                                             MDLAnnotationListController::displayNameSignature,
                                             MDLAnnotationListController::inGroupSignature};
    // The float constant is a sampled type and expects the two extra annotations after the common
    // ones; the struct constant 4 expects the common three alone.
    std::vector<std::string> sampled = common;
    sampled.push_back(MDLAnnotationListController::usageSignature);
    sampled.push_back(MDLAnnotationListController::gammaTypeSignature);
    EXPECT_EQ(paths(1), sampled);
    EXPECT_EQ(paths(4), common);
}

// Asks for compatibility first without linking anything, then repeats the question with a real
// link in place, because for typeless outputs the answer depends on existing links.
TEST_F(ConstantNodeControllerTest, LinksAreAcceptedByTheMDLTypes)
{
    struct Case
    {
        const char* what;
        unsigned int from;
        unsigned int to;
        std::string input;
        bool accepted;
    };
    // Equal types are not enough: 3 to 2 is float to float, yet it is refused because node 2 is
    // not exposed and its parameter takes no connections. In the array row a float is offered to
    // float[2], and no conversion steps in.
    const std::vector<Case> cases = {
        {"same type name", 2, 1, "value", true},
        {"operand refusing connections", 3, 2, "value", false},
        {"different types, no generator", 4, 1, "value", false},
        {"output without type", 5, 1, "value", true},
        {"fixed-size arrays only by name", 2, 6, "list", false},
        {"unknown input", 2, 1, "nothing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(constant(c.from)->areTypesCompatible("output", c.input, constant(c.to)), c.accepted) << c.what;

    // A typeless output is accepted once: the same link twice is refused.
    Zelk::QLMDataControl::InputConnectorController* input = constant(1)->getInputConnectorByIdentifier("value");
    // The link has to exist before the next question, as the same pair was accepted in the table
    // while unlinked.
    ASSERT_TRUE(input->connect(constant(5)->getOutputConnectorByIdentifier("output")));
    EXPECT_FALSE(constant(5)->areTypesCompatible("output", "value", constant(1)));
    // A link the target accepts by type stays allowed although it exists already.
    EXPECT_TRUE(constant(2)->areTypesCompatible("output", "value", constant(1)));
}

// Exposure touches four things at once: the flag, the name, whether the parameter accepts
// connections, and the graph's input list. Each is compared after exposing and after undoing, so a
// part left out of the step would show up.
TEST_F(ConstantNodeControllerTest, ExposingIsOneUndoStepAndMakesTheNameUnique)
{
    MDLGraphNodeControllerConstant* second = constant(2);
    const auto parameter = second->getConstantParameterController();
    ASSERT_FALSE(second->isExposed());
    ASSERT_FALSE(parameter->getAcceptConnection());

    second->setExposed(true);
    // The steps are kept because undo() and redo() are called on them further down.
    const std::vector<Step> exposed = takeSteps();
    ASSERT_EQ(exposed.size(), 1u);
    EXPECT_EQ(exposed[0].name, QStringLiteral("Expose Constant MDL Node"));
    EXPECT_TRUE(second->isExposed());
    // Exposed names must differ within the graph. Node 2 is stored as "value", which the exposed
    // node 1 already uses, so it becomes "value_1", and the input connector takes the same name.
    EXPECT_EQ(second->getConstantName(), "value_1");
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*second), std::vector<std::string>{"value_1"});
    EXPECT_TRUE(parameter->getAcceptConnection());
    EXPECT_EQ(inputUids(), (std::vector<unsigned int>{1, 77, 6, 2}));

    // One undo has to bring back the old name too, not just the flag.
    exposed[0].undo();
    EXPECT_FALSE(second->isExposed());
    EXPECT_EQ(second->getConstantName(), "value");
    EXPECT_FALSE(parameter->getAcceptConnection());
    EXPECT_EQ(inputUids(), (std::vector<unsigned int>{1, 77, 6}));
    exposed[0].redo();
    EXPECT_TRUE(second->isExposed());
    EXPECT_EQ(inputUids(), (std::vector<unsigned int>{1, 77, 6, 2}));

    // Unexposing is one step as well; exposing twice records nothing.
    second->setExposed(true);
    // Setting the state that already holds must leave no empty step in the undo history.
    EXPECT_TRUE(takeSteps().empty());
    second->setExposed(false);
    const std::vector<Step> unexposed = takeSteps();
    ASSERT_EQ(unexposed.size(), 1u);
    EXPECT_EQ(unexposed[0].name, QStringLiteral("Don't expose Constant MDL Node"));
    // The entry of node 2 is gone and the order of the remaining ones is unchanged.
    EXPECT_EQ(inputUids(), (std::vector<unsigned int>{1, 77, 6}));
    EXPECT_FALSE(parameter->getAcceptConnection());

    // A name of a built-in MDL type is never a parameter name.
    constant(3)->setExposed(true);
    // The suffix comes from the type name alone: "float" is turned into "float_1" because it would
    // clash with the built-in type, not with another constant.
    EXPECT_EQ(constant(3)->getConstantName(), "float_1");
}

// The stored number differs from the value the controller reports, so both directions are checked:
// reading in the table, writing through setReturnTypeModifier().
TEST_F(ConstantNodeControllerTest, TypeModifierIsStoredInItsOwnForm)
{
    struct Case
    {
        unsigned int stored;
        int modifier;
    };
    // Stored 0 reads as 2 and stored 1 as 4; other numbers, here 2 and 7, read as 0 instead of
    // being passed on.
    for (const Case& c : std::vector<Case>{{0, 2}, {1, 4}, {2, 0}, {7, 0}}) {
        // Writes below the controller and outside the undo history. The getter must therefore read
        // the graph at each call, and the later step count starts from nothing.
        graph("constants")->nodes.itemAt(0)->implementation.valueAs<MDLGraphNodeImplementationConstant>()->typeModifier.setValueWithoutHistory(c.stored);
        EXPECT_EQ(constant(1)->getTypeModifier(), c.modifier) << c.stored;
    }
    MDLGraphNodeControllerConstant* first = constant(1);
    // The loop leaves 7 stored, which reads as 0, so this is a real change and records a step.
    first->setReturnTypeModifier(Zelk::IRay::MDLTypeBase::Varying);
    std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Set Constant MDL Node type modifier"));
    EXPECT_EQ(first->getTypeModifier(), Zelk::IRay::MDLTypeBase::Varying);
    // Node 1 is exposed, so its output reports the stored modifier. An unexposed constant would
    // stay uniform.
    EXPECT_EQ(first->getOutputTypeModifier(0), Zelk::IRay::MDLTypeBase::Varying);
    first->setReturnTypeModifier(Zelk::IRay::MDLTypeBase::Varying);
    EXPECT_TRUE(takeSteps().empty()) << "unchanged";
    first->setReturnTypeModifier(Zelk::IRay::MDLTypeBase::Uniform);
    // Uniform is written as 0, the same number that the table above reads as 2.
    EXPECT_EQ(graph("constants")->nodes.itemAt(0)->implementation.valueAs<MDLGraphNodeImplementationConstant>()->typeModifier.value(), 0u);
    // Indexing relies on the change to uniform having recorded a step; its undo goes back to
    // varying and not to the 7 written before.
    takeSteps()[0].undo();
    EXPECT_EQ(first->getTypeModifier(), Zelk::IRay::MDLTypeBase::Varying);
}

// Reads a struct as one value, changes a member and writes the whole back, then tries values of
// the wrong type and a reset.
TEST_F(ConstantNodeControllerTest, ValuesGoThroughTheOperandTree)
{
    const auto pair = constant(4)->getConstantParameterController();
    const auto value = std::dynamic_pointer_cast<Zelk::IRay::MDLStruct>(pair->createIRayData());
    ASSERT_TRUE(value);
    const auto a = value->getMember("a");
    ASSERT_TRUE(a);
    // Compared as text, because both sides are separately created value objects and their pointers
    // would differ even for equal numbers.
    EXPECT_EQ(a->toString(), Zelk::IRay::MDLFloat::create(0.75f)->toString());

    // Writing a changed struct changes one leaf in one group; a value of another type is
    // refused by the node before anything is written.
    ASSERT_TRUE(value->setComponent(0, Zelk::IRay::MDLFloat::create(0.5f)));
    ASSERT_TRUE(pair->setValue(value, false));
    const std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    // names() lists the changes inside the step. A single entry shows that members with an
    // unchanged value were not written again.
    EXPECT_EQ(steps[0].names(), QStringList{QStringLiteral("Change MDL node value")});
    EXPECT_EQ(std::dynamic_pointer_cast<Zelk::IRay::MDLStruct>(pair->createIRayData())->getMember("a")->toString(),
              Zelk::IRay::MDLFloat::create(0.5f)->toString());
    EXPECT_FALSE(pair->setValue(Zelk::IRay::MDLFloat::create(1.0f), false));
    // A scalar constant refuses another type just as the struct does: a string does not fit the
    // float.
    EXPECT_FALSE(constant(1)->getConstantParameterController()->setValue(Zelk::IRay::MDLString::create("x"), false));
    EXPECT_TRUE(takeSteps().empty());

    // Resetting writes the type's default and marks it as default.
    EXPECT_TRUE(constant(1)->resetParameterToDefault("value"));
    EXPECT_EQ(takeSteps().size(), 1u);
    // The flag is checked next to the value, since a value of 0 alone would not tell a default
    // from a number that was entered.
    EXPECT_TRUE(constant(1)->getConstantParameterController()->getIsDefaultValue());
    EXPECT_EQ(constant(1)->getConstantParameterController()->createIRayData()->toString(),
              Zelk::IRay::MDLFloat::create(0.0f)->toString());
}

} // namespace
} // namespace MDLControlTest

namespace MDLControlTest {
namespace {

// Edits the elements of node 6, which starts as float[2], and mixes valid indices with indices
// past the end to see which calls leave a step.
TEST_F(ConstantNodeControllerTest, ArrayElementsAreEditedAsCommands)
{
    auto list = std::dynamic_pointer_cast<MDLArrayParameterController>(constant(6)->getConstantParameterController());
    ASSERT_TRUE(list);
    // Asks for the children anew at each call, because the list changes between the checks.
    const auto items = [&list] { return list->getChildControllers().size(); };
    // With two elements the valid insert positions are 0 to 2; 2 appends, 3 is refused and records
    // nothing.
    EXPECT_FALSE(list->insertItem(3)) << "past the end";
    EXPECT_TRUE(takeSteps().empty());
    const auto added = list->insertItem(2);
    ASSERT_TRUE(added);
    EXPECT_EQ(items(), 3u);
    // Index -1 addresses the last child, which must be the one just added.
    EXPECT_EQ(added->getName(), list->getChildController(-1)->getName()) << "appended";
    // The three elements have indices 0 to 2, so target 3 and the removal of item 3 that follows
    // are ignored.
    list->moveItem(0, 3);
    list->removeItem(3);
    EXPECT_EQ(items(), 3u);
    // Moves the new element from the end to the front; its name goes with it, which lets the next
    // line recognise it.
    list->moveItem(2, 0);
    EXPECT_EQ(list->getChildController(0)->getName(), added->getName());
    list->removeItem(0);
    std::vector<Step> steps = takeSteps();
    // One step for each of the insert, the move and the removal. The two ignored calls in between
    // must not appear.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Add new MDL parameter in array"));
    EXPECT_EQ(steps[1].name, QStringLiteral("Move MDL parameter in array"));
    EXPECT_EQ(steps[2].name, QStringLiteral("Remove MDL parameter in array"));
    EXPECT_EQ(items(), 2u);
    EXPECT_EQ(list->getElementType()->getName(), "mdl::float");
}

// Stored connections refer to an input by its name. A rename that left them alone would cut the
// link, so both have to change in the same step.
TEST_F(ConstantNodeControllerTest, RenamingMovesTheInputAndItsConnections)
{
    MDLGraphNodeControllerConstant* list = constant(6);
    list->setConstantName("value");
    EXPECT_EQ(list->getConstantName(), "value_1") << "exposed: unique among exposed constants";
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*list), std::vector<std::string>{"value_1"});
    // Item 5 of the stored nodes is the node with uid 6. The pointer is used again after the undo,
    // so the connection is expected to be edited in place and not replaced.
    const auto* connection =
        static_cast<Zelk::QLMData::Content::Connection*>(*graph("constants")->nodes.itemAt(5)->connections.begin());
    EXPECT_EQ(connection->identifier.value(), "value_1");
    const std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    // A single undo restores the constant's name and the identifier in the connection together.
    steps[0].undo();
    EXPECT_EQ(list->getConstantName(), "list");
    EXPECT_EQ(connection->identifier.value(), "list");
}

} // namespace
} // namespace MDLControlTest
