#include "tests/control/mdl/MDLControlTestSupport.h"

#include "control/mdl/parameters/MDLDynamicParametersController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerArrayConstructor.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

using Zelk::QLMDataControl::ConnectorType;

class ArrayConstructorNodeControllerTest : public MDLControlFixture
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

    MDLGraphNodeControllerArrayConstructor* constructor(unsigned int uid) const
    {
        return dynamic_cast<MDLGraphNodeControllerArrayConstructor*>(node(graphController, uid));
    }
    MDLOperandList& operands(unsigned int uid) const
    {
        for (Zelk::Data::BaseObject* child : graph("arrays")->nodes) {
            auto* graphNode = static_cast<MDLGraphNode*>(child);
            if (graphNode->uid.value() == uid)
                return graphNode->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>()->operands;
        }
        throw std::runtime_error("no such node");
    }
    std::vector<std::string> operandSummary(unsigned int uid) const
    {
        std::vector<std::string> result;
        for (Zelk::Data::BaseObject* child : operands(uid)) {
            auto* operand = static_cast<MDLOperandValue*>(child);
            result.push_back(operand->name.value() + ":" + operand->type.value() + "=" + operand->value.value());
        }
        return result;
    }
    bool link(unsigned int from, unsigned int to, const std::string& input)
    {
        auto* target = node(graphController, to)->getInputConnectorByIdentifier(input);
        return target && target->connect(node(graphController, from)->getOutputConnectors().front());
    }
    static std::string typeName(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) { return type ? type->getName() : "(none)"; }

    MDLGraphController* graphController = nullptr;
};

TEST_F(ArrayConstructorNodeControllerTest, ControllersAndInitialTypes)
{
    // Only instances of the array constructor get this controller.
    EXPECT_TRUE(constructor(3));
    EXPECT_FALSE(constructor(4));
    EXPECT_TRUE(dynamic_cast<MDLGraphNodeControllerInstance*>(node(graphController, 4)));
    EXPECT_TRUE(constructor(3)->getDynamicParametersController());
    EXPECT_FALSE(node(graphController, 4)->getDynamicParametersController());

    // Fresh: one free input, no type, any non-array type accepted.
    MDLGraphNodeControllerArrayConstructor* fresh = constructor(3);
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*fresh), std::vector<std::string>{"element"});
    EXPECT_EQ(fresh->getInputConnectors().front()->getLabel(), QStringLiteral("Element"));
    EXPECT_FALSE(fresh->getElementType());
    EXPECT_FALSE(fresh->getArrayType());
    EXPECT_EQ(fresh->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "*"}));
    EXPECT_TRUE(node(graphController, 2)->areTypesCompatible("output", "element", fresh));
    EXPECT_FALSE(node(graphController, 7)->areTypesCompatible("output", "element", fresh)) << "an array element";

    // From stored parameters: the element type, and an array of deferred size.
    EXPECT_EQ(typeName(constructor(6)->getElementType()), "mdl::float");
    ASSERT_TRUE(constructor(6)->getArrayType());
    EXPECT_TRUE(constructor(6)->getArrayType()->isDeferredSize());
    EXPECT_EQ(node(graphController, 6)->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "mdl::float[]"}));
    EXPECT_TRUE(node(graphController, 6)->areTypesCompatible("output", "values", node(graphController, 4)));
    // From downstream when there are no parameters: what the linked input expects.
    EXPECT_EQ(typeName(constructor(8)->getArrayType()), "mdl::float[2]");
    EXPECT_EQ(typeName(constructor(8)->getElementType()), "mdl::float");
    // Dynamic inputs follow the stored links: one free input after the highest linked one.
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*constructor(10)),
              (std::vector<std::string>{"element", "element:1", "element:2", "element:3"}));
    EXPECT_EQ(constructor(10)->getInputTypeDescriptor("element:1"), (ConnectorType{1, 0, "mdl::float"}));
}

TEST_F(ArrayConstructorNodeControllerTest, InputTextsAndArgumentNames)
{
    MDLGraphNodeControllerArrayConstructor* node10 = constructor(10);
    struct Case
    {
        std::string input;
        QString label;
        QString description;
        std::string argument;
    };
    const std::vector<Case> cases = {
        {"element", "0", "1st element", "0"},
        {"element:1", "1", "2nd element", "1"},
        {"element:2", "2", "3rd element", "2"},
        {"element:3", "3", "4-th element", "3"},
        {"missing", "kept", "kept", ""},
    };
    for (const Case& c : cases) {
        QString label = QStringLiteral("kept");
        QString description = QStringLiteral("kept");
        node10->getInputGuiInfos(c.input, label, description);
        EXPECT_EQ(label, c.label) << c.input;
        EXPECT_EQ(description, c.description) << c.input;
        EXPECT_EQ(node10->getParameterName(c.input), c.argument) << c.input;
    }
    EXPECT_EQ(node10->getIdentifier(), QStringLiteral("ArrayConstructor"));
    const std::vector<std::string> before = operandSummary(10);
    EXPECT_FALSE(node10->resetParameterToDefault("element"));
    EXPECT_EQ(node10->failure(), QStringLiteral("the elements of an array constructor have no default"));
    EXPECT_EQ(operandSummary(10), before);
}

TEST_F(ArrayConstructorNodeControllerTest, ElementTypeFollowsTheInputsInTheLinksUndoStep)
{
    MDLGraphNodeControllerArrayConstructor* fresh = constructor(3);
    const auto inputTypes = countEmissions(fresh, &MDLGraphNodeController::inputTypeChanged);
    const auto outputTypes = countEmissions(fresh, &MDLGraphNodeController::outputTypeChanged);
    ASSERT_TRUE(link(1, 3, "element"));
    const std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*fresh), (std::vector<std::string>{"element", "element:1"}));
    EXPECT_EQ(typeName(fresh->getElementType()), "mdl::float");
    EXPECT_EQ(typeName(fresh->getArrayType()), "mdl::float[1]");
    EXPECT_EQ(operandSummary(3), std::vector<std::string>{"dummy:mdl::float=0"});
    EXPECT_EQ(fresh->getParametersController()->getParameterCount(), 1u);
    EXPECT_GE(*inputTypes, 1);
    EXPECT_GE(*outputTypes, 1);
    EXPECT_EQ(fresh->getInputTypeDescriptor("element:1"), (ConnectorType{1, 0, "mdl::float"}));

    // Now only what feeds a float is accepted, and never an array.
    EXPECT_FALSE(node(graphController, 2)->areTypesCompatible("output", "element:1", fresh)) << "colour into float";
    EXPECT_FALSE(node(graphController, 7)->areTypesCompatible("output", "element:1", fresh));
    EXPECT_TRUE(node(graphController, 1)->areTypesCompatible("output", "element:1", node(graphController, 10)));

    steps[0].undo();
    EXPECT_TRUE(operands(3).empty());
    EXPECT_EQ(fresh->getParametersController()->getParameterCount(), 0u);
    steps[0].redo();
    EXPECT_EQ(operandSummary(3), std::vector<std::string>{"dummy:mdl::float=0"});
}

TEST_F(ArrayConstructorNodeControllerTest, AConstructorFeedingItselfSettlesOnItsOtherInputs)
{
    MDLGraphNodeControllerArrayConstructor* loop = constructor(11);
    ASSERT_TRUE(loop);
    EXPECT_FALSE(loop->getElementType()) << "its own array output is no element";
    ASSERT_TRUE(link(1, 11, "element:1"));
    EXPECT_EQ(typeName(loop->getElementType()), "mdl::float");
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*loop), (std::vector<std::string>{"element", "element:1", "element:2"}));
    EXPECT_EQ(operandSummary(11).size(), 2u);
}

TEST_F(ArrayConstructorNodeControllerTest, ArrayTypeFollowsTheOutput)
{
    // The free constructor feeding sum(float[]) takes float[] and rebuilds its parameters.
    MDLGraphNodeControllerArrayConstructor* fresh = constructor(3);
    auto* values = node(graphController, 4)->getInputConnectorByIdentifier("values");
    ASSERT_TRUE(values->connect(fresh->getOutputConnectors().front()));
    EXPECT_EQ(typeName(fresh->getArrayType()), "mdl::float[]");
    EXPECT_EQ(typeName(fresh->getElementType()), "mdl::float");
    EXPECT_EQ(fresh->getInputTypeDescriptor("element"), (ConnectorType{1, 0, "mdl::float"}));
    EXPECT_FALSE(node(graphController, 2)->areTypesCompatible("output", "element", fresh));
}

} // namespace
} // namespace MDLControlTest
