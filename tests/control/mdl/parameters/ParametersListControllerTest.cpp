/*
 * Checks that parameter controllers stay in step with the operand lists they stand for, and that
 * generated array parameters can be undone. Some tests change the stored operands directly through
 * edit() and then look at the controller list; others call the dynamic controller and look at the
 * stored operands. Controllers are compared by pointer where they have to survive a change, and by
 * operand where a new controller may take their place. The last test uses no graph node and checks
 * how struct values turn into operands.
 */
#include "tests/control/mdl/MDLControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "control/mdl/parameters/MDLDynamicParametersController.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "control/module/UndoableModification.h"

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

using Values = std::vector<std::shared_ptr<Zelk::IRay::Data>>;

class ParametersListControllerTest : public MDLControlFixture
{
protected:
    void SetUp() override
    {
        MDLControlFixture::SetUp();
        ASSERT_TRUE(loadControls(QStringLiteral("arrays.qlm")));
        graphController = mdlController("arrays");
        ASSERT_TRUE(graphController);
        takeSteps();
    }

    // Searches by the uid value, so it does not depend on the order of the nodes. An unknown uid
    // gives null, which the callers here do not check: they must pass a uid that exists.
    MDLGraphNode* graphNode(unsigned int uid) const
    {
        for (Zelk::Data::BaseObject* child : graph("arrays")->nodes)
            if (static_cast<MDLGraphNode*>(child)->uid.value() == uid)
                return static_cast<MDLGraphNode*>(child);
        return nullptr;
    }
    // Returns the live list inside the graph, not a copy. The node has to be an MDL instance,
    // since the implementation is read as that type without a check.
    MDLOperandList& operands(unsigned int uid) const
    {
        return graphNode(uid)->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>()->operands;
    }
    std::shared_ptr<MDLParametersController> parameters(unsigned int uid) const
    {
        return node(graphController, uid)->getParametersController();
    }
    static std::vector<std::string> names(const MDLParametersController& list)
    {
        std::vector<std::string> result;
        for (const auto& parameter : list.getParameterControllers())
            result.push_back(parameter->getName());
        return result;
    }
    // One call makes one modification and so one undo step, however many changes the function
    // makes in it.
    static void edit(const std::function<void(Zelk::Data::ModificationContext&)>& step)
    {
        Dyx::ModuleDataControl::modifyUndoable(step, QStringLiteral("edit"));
    }
    // The modifier becomes part of the value's type. It lets a test build floats that differ in
    // nothing but uniform or varying.
    static std::shared_ptr<Zelk::IRay::Data> floatValue(float value, int modifier = 0)
    {
        return std::make_shared<Zelk::IRay::MDLFloat>(Zelk::IRay::MDLTypeFloat::create(modifier), value);
    }

    MDLGraphController* graphController = nullptr;
};

TEST_F(ParametersListControllerTest, FollowsInsertionsRemovalsAndMovesKeepingControllers)
{
    const auto list = parameters(10);
    ASSERT_EQ(names(*list), (std::vector<std::string>{"a", "b", "c"}));
    // These pointers are kept to tell a controller that moved along from one that was made anew.
    const auto a = list->getParameterController(0);
    const auto b = list->getParameterController(1);
    const auto c = list->getParameterController(2);
    const auto changed = countEmissions(list.get(), &MDLParametersController::signalItemListChanged);

    MDLOperandList& stored = operands(10);
    // Position 0, count 1: "a" goes, and the controllers of "b" and "c" slide down one place
    // without being replaced.
    edit([&](Zelk::Data::ModificationContext& context) { stored.eraseCount(context, 0, 1); });
    EXPECT_EQ(list->getParameterControllers(), (std::vector<std::shared_ptr<MDLParameterController>>{b, c}));
    takeSteps().front().undo();
    EXPECT_EQ(names(*list), (std::vector<std::string>{"a", "b", "c"}));
    // Identity is checked for "b" and "c", which never left the list. For "a", which was removed
    // and came back, only the name is checked.
    EXPECT_EQ(list->getParameterController(1), b);
    EXPECT_EQ(list->getParameterController(2), c);

    const int before = *changed;
    // The last argument is an offset: 0 + 2 puts "a" at the end, and the move by -2 below brings
    // it back to the front.
    edit([&](Zelk::Data::ModificationContext& context) { stored.move(context, 0, 2); });
    EXPECT_EQ(names(*list), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(list->getParameterController(0), b);
    edit([&](Zelk::Data::ModificationContext& context) { stored.move(context, 2, -2); });
    EXPECT_EQ(names(*list), (std::vector<std::string>{"a", "b", "c"}));

    // Several items in one message: applied in order, one signal.
    const int beforeBatch = *changed;
    edit([&](Zelk::Data::ModificationContext& context) {
        stored.insert(context, 0, createOperand("d", floatValue(4), true));
        // The position counts in the list as the insert left it. After "d" comes in front the
        // order is d, a, b, c, so index 2 is "b" and "d, a, c" remains. Applied to the old list it
        // would have removed "c".
        stored.eraseCount(context, 2, 1);
    });
    EXPECT_EQ(names(*list), (std::vector<std::string>{"d", "a", "c"}));
    EXPECT_EQ(*changed, beforeBatch + 1);
    EXPECT_GT(beforeBatch, before);

    // A name that two operands share finds the first.
    edit([&](Zelk::Data::ModificationContext& context) { stored.itemAt(2)->name.setValue(context, "a"); });
    EXPECT_EQ(list->getParameterController("a"), list->getParameterController(1));
    EXPECT_FALSE(list->getParameterController("zz"));
}

// The erase and the append arrive in one message and leave the list at its old length of one. A
// follower that compared sizes alone would miss the change and keep a controller on the removed
// operand.
TEST_F(ParametersListControllerTest, AReplacedConstantOperandGetsANewController)
{
    const auto list = parameters(1);
    ASSERT_EQ(names(*list), std::vector<std::string>{"f"});
    auto& stored = graphNode(1)->implementation.valueAs<MDLGraphNodeImplementationConstant>()->operands;
    edit([&](Zelk::Data::ModificationContext& context) {
        stored.eraseCount(context, 0, 1);
        stored.pushBack(context, createOperand("g", floatValue(1), false));
    });
    EXPECT_EQ(names(*list), std::vector<std::string>{"g"});
    EXPECT_EQ(list->getParameterController(0)->getOperand().get(), stored.itemAt(0));
}

TEST_F(ParametersListControllerTest, DynamicEditsAreUndoableAndRefuseWhatIsNoArray)
{
    const auto dynamic = node(graphController, 6)->getDynamicParametersController();
    ASSERT_TRUE(dynamic);
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context->getDataFactory();
    const auto floatArray =
        Zelk::IRay::MDLArray::create(*factory, Zelk::IRay::MDLTypeArray::create(Zelk::IRay::MDLTypeFloat::create(), 3));

    struct Case
    {
        const char* what;
        Values values;
        bool accepted;
    };
    // The first value sets the type that the others must share, and it may not be an array itself.
    // A refusal has to come before any write, hence the checks for no step and unchanged names.
    const std::vector<Case> refused = {
        {"a float and a colour", {floatValue(1), Zelk::IRay::MDLColor::create(1, 0, 0)}, false},
        {"an array as first value", {floatArray}, false},
        {"an empty value", {floatValue(1), nullptr}, false},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(dynamic->setParametersValue(c.values), c.accepted) << c.what;
        EXPECT_TRUE(takeSteps().empty()) << c.what;
        EXPECT_EQ(names(*dynamic), (std::vector<std::string>{"a", "b"})) << c.what;
    }

    // Modifiers are not compared.
    const auto oldA = dynamic->getParameterController(0);
    // All three are floats but with different modifiers, and they must pass as one type. The three
    // values also replace two old parameters, so the count changes with the content.
    ASSERT_TRUE(dynamic->setParametersValue({floatValue(7, Zelk::IRay::MDLTypeBase::Uniform), floatValue(8, Zelk::IRay::MDLTypeBase::Varying),
                                             floatValue(9)}));
    std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Generate array constructor parameters"));
    ASSERT_EQ(dynamic->getParameterCount(), 3u);
    // Generated names must differ, because a lookup by name stops at the first match.
    EXPECT_NE(dynamic->getParameterController(0)->getName(), dynamic->getParameterController(1)->getName());
    EXPECT_EQ(dynamic->getParameterController(2)->createIRayData()->toString(), floatValue(9)->toString());
    EXPECT_FALSE(dynamic->getParameterController(0)->getAcceptConnection());
    steps[0].undo();
    EXPECT_EQ(names(*dynamic), (std::vector<std::string>{"a", "b"}));
    // The undo puts back the same operand object, not an equal one. The comparison goes by
    // operand, since the controller around it may be new.
    EXPECT_EQ(dynamic->getParameterController(0)->getOperand().get(), oldA->getOperand().get());

    // Clearing: one step; an empty list needs none, whatever node it belongs to.
    ASSERT_TRUE(dynamic->setParametersValue({}));
    steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Clear parameters"));
    EXPECT_EQ(dynamic->getParameterCount(), 0u);
    EXPECT_TRUE(dynamic->clear());
    EXPECT_TRUE(takeSteps().empty());
    // steps was reassigned after the clearing, so this takes back the clearing and not the earlier
    // generation, which was already undone.
    steps[0].undo();
    EXPECT_EQ(names(*dynamic), (std::vector<std::string>{"a", "b"}));

    // Not an array constructor: refused.
    const auto sum = MDLDynamicParametersController::create(MDLGraphNodeController::NodeBox(graphNode(4)));
    EXPECT_FALSE(sum->clear());
    EXPECT_FALSE(sum->setParametersValue({floatValue(1)}));
    EXPECT_TRUE(takeSteps().empty());
    EXPECT_EQ(operands(4).size(), 1u);
}

// A struct value's members by position, as a struct operand names its members; nothing past
// the last one.
TEST_F(ParametersListControllerTest, StructMembersArePickedByPosition)
{
    using Zelk::IRay::MDLTypeStruct;
    const auto type = std::make_shared<MDLTypeStruct>(
        "mdl::pair", std::vector<MDLTypeStruct::Field>{{Zelk::IRay::MDLTypeFloat::create(), "first"},
                                                       {Zelk::IRay::MDLTypeColor::create(), "second"}},
        MDLTypeStruct::UserDefined);
    const auto value = Zelk::IRay::MDLStruct::create(*currentIRayContext()->getDataFactory(), type);
    ASSERT_TRUE(value);
    EXPECT_EQ(getStructMember(*value, 0).name, "first");
    EXPECT_EQ(getStructMember(*value, 1).name, "second");
    EXPECT_EQ(getStructMember(*value, 1).type->getName(), "mdl::color");
    // Index 2 is one past the last of the two members. The answer is an empty name and a null
    // type, so a caller has to test for that before using the type.
    EXPECT_EQ(getStructMember(*value, 2).name, "");
    EXPECT_FALSE(getStructMember(*value, 2).type);
    // The operand is not put into any list here, so this test has to own it; elsewhere the raw
    // pointer goes straight to the stored list.
    const std::unique_ptr<MDLOperandBase> operand(createOperand("p", value, true));
    const auto* structOperand = dynamic_cast<MDLOperandStruct*>(operand.get());
    ASSERT_TRUE(structOperand);
    ASSERT_EQ(structOperand->members.size(), 2u);
    EXPECT_EQ(structOperand->members.itemAt(1)->name.value(), "second");
}

} // namespace
} // namespace MDLControlTest
