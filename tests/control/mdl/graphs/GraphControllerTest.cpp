#include "tests/control/mdl/MDLControlTestSupport.h"

#include "control/mdl/parameters/MDLAnnotationListController.h"
#include "control/mdl/MDLDataComponent.h"
#include "control/mdl/graphs/MDLGraphNodeDescription.h"

#include <QSharedPointer>

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

using GraphControllerTest = MDLControlFixture;

TEST_F(GraphControllerTest, OneControllerPerGraphWithTheStandardAnnotationsAddedOnce)
{
    ASSERT_TRUE(loadControls());
    MDLGraphController* first = mdlController("constants");
    ASSERT_TRUE(first);
    // One command per missing annotation: five of the graph, and those of its constants.
    std::size_t constantAnnotations = 0;
    for (Zelk::Data::BaseObject* child : graph("constants")->nodes)
        if (auto* constant = static_cast<MDLGraphNode*>(child)->implementation.valueAs<MDLGraphNodeImplementationConstant>())
            constantAnnotations += constant->annotations.size();
    std::vector<Step> steps = takeSteps();
    EXPECT_EQ(steps.size(), 5u + constantAnnotations);
    for (const Step& step : steps)
        EXPECT_EQ(step.name, QStringLiteral("Add new MDL annotation"));
    const auto* annotations = &graph("constants")->annotations;
    ASSERT_EQ(annotations->size(), 5u);
    EXPECT_EQ(annotations->itemAt(0)->mdlPath.value(), MDLAnnotationListController::descriptionSignature);
    EXPECT_EQ(annotations->itemAt(4)->mdlPath.value(), MDLAnnotationListController::copyrightNoticeSignature);

    EXPECT_EQ(mdlController("constants"), first);
    const MDLDataComponent component;
    EXPECT_EQ(component.getGraphController(Zelk::QLMDataControl::ObjectBox(graph("constants"))), first);
    EXPECT_TRUE(takeSteps().empty()) << "initialisation runs once";

    EXPECT_TRUE(mdlController("annotated"));
    EXPECT_TRUE(takeSteps().empty()) << "a graph with the annotations gets none";

    EXPECT_FALSE(component.getGraphController(Zelk::QLMDataControl::ObjectBox(graph("materialx"))));
    EXPECT_FALSE(component.getGraphController(Zelk::QLMDataControl::ObjectBox(graph("constants")->nodes.itemAt(0))));
    EXPECT_FALSE(component.getGraphController(Zelk::QLMDataControl::ObjectBox()));
}

TEST_F(GraphControllerTest, AReleaseScopeTakesTheControllersMadeInItAndTheirListeners)
{
    ASSERT_TRUE(loadControls());
    MDLGraphController* before = mdlController("annotated");
    ASSERT_TRUE(before);
    const MDLGraphController::GraphBox constants(graph("constants"));
    std::vector<bool> watched;
    for (Zelk::Data::BaseObject* node : constants->nodes)
        watched.push_back(node->hasListeners());
    {
        const MDLGraphController::ReleaseScope scope;
        ASSERT_TRUE(mdlController("constants"));
        EXPECT_EQ(mdlController("annotated"), before);
    }
    EXPECT_FALSE(MDLGraphController::sFindController(constants));
    EXPECT_EQ(MDLGraphController::sFindController(MDLGraphController::GraphBox(graph("annotated"))), before);
    std::vector<bool> left;
    for (Zelk::Data::BaseObject* node : constants->nodes)
        left.push_back(node->hasListeners());
    EXPECT_EQ(left, watched) << "the nodes keep no entry of the controllers that went";

    // The graph gets a whole controller again, and one kept stays.
    MDLGraphController* again = nullptr;
    {
        MDLGraphController::ReleaseScope scope;
        again = mdlController("constants");
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->getRootNodeController());
        scope.keep();
    }
    EXPECT_EQ(MDLGraphController::sFindController(constants), again);
    EXPECT_EQ(mdlController("constants"), again);
}

// The implementation class of a node, with the definition path or constant type it carries.
std::string kindOf(const MDLGraphNode& node)
{
    const Zelk::Data::BaseObject* implementation = node.implementation.value();
    if (const auto* instance = dynamic_cast<const MDLGraphNodeImplementationMDLInstance*>(implementation))
        return "definition " + instance->path.value();
    if (const auto* constant = dynamic_cast<const MDLGraphNodeImplementationConstant*>(implementation))
        return "constant " + (constant->operands.size() ? constant->operands.itemAt(0)->type.value() : std::string());
    if (dynamic_cast<const MDLGraphNodeImplementationSelector*>(implementation))
        return "selector";
    if (dynamic_cast<const MDLGraphNodeImplementationPassthrough*>(implementation))
        return "passthrough";
    return "other";
}

// Each description adds its node as one command, which undo takes back whole; a description
// of no kind, or naming nothing the runtime knows, adds nothing.
TEST_F(GraphControllerTest, NodesFromDescriptionsAreOneCommandEach)
{
    ASSERT_TRUE(loadControls());
    MDLGraphController* controller = mdlController("constants");
    ASSERT_TRUE(controller);
    auto& nodes = graph("constants")->nodes;
    takeSteps();
    const struct
    {
        const char* what;
        QSharedPointer<MDLGraphNodeDescription> description;
        std::string kind; // empty: nothing is added
        const char* command;
    } rows[] = {
        {"instance", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionInstance("mdl::color(float)")),
         "definition mdl::color(float)", "Add MDL Instance Node"},
        {"constant", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionConstant("mdl::float")), "constant mdl::float",
         "Add MDL Constant Node"},
        {"selector", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionSelector), "selector", "Add Atomic Node"},
        {"passthrough", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionPassthrough), "passthrough",
         "Add Atomic Node"},
        {"array constructor", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionArrayConstrutor),
         "definition mdl::T[](...)", "Add MDL Instance Node"},
        {"array index", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionArraIndexOperator),
         "definition mdl::operator[](<0>[],int)", "Add MDL Instance Node"},
        {"array length", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionArrayLengthOperator),
         "definition mdl::operator_len(<0>[])", "Add MDL Instance Node"},
        {"ternary", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionTernaryOperator),
         "definition mdl::operator?(bool,<0>,<0>)", "Add MDL Instance Node"},
        {"no kind", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescription), "", nullptr},
        {"unknown definition", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionInstance("mdl::nosuch(float)")),
         "", nullptr},
        {"unknown type", QSharedPointer<MDLGraphNodeDescription>(new MDLGraphNodeDescriptionConstant("mdl::nosuch")), "", nullptr},
        {"no description", QSharedPointer<MDLGraphNodeDescription>(), "", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = nodes.size();
        MDLGraphNodeController* added = controller->addNodeFromDescription(row.description);
        const std::vector<Step> recorded = takeSteps();
        if (row.kind.empty()) {
            EXPECT_FALSE(added);
            EXPECT_TRUE(recorded.empty());
            EXPECT_EQ(nodes.size(), before);
            continue;
        }
        ASSERT_TRUE(added);
        ASSERT_EQ(nodes.size(), before + 1);
        EXPECT_EQ(added->getMDLGraphNode().get(), nodes.itemAt(before));
        EXPECT_EQ(kindOf(*nodes.itemAt(before)), row.kind);
        // The addition, and for a constant the standard annotations its new controller adds.
        std::size_t additions = 0;
        for (const Step& step : recorded)
            if (step.name == QString::fromLatin1(row.command))
                ++additions;
            else
                EXPECT_EQ(step.name, QStringLiteral("Add new MDL annotation"));
        EXPECT_EQ(additions, 1u);
        for (auto step = recorded.rbegin(); step != recorded.rend(); ++step)
            step->undo();
        EXPECT_EQ(nodes.size(), before);
    }
}

TEST_F(GraphControllerTest, RootInputsAndDefinition)
{
    ASSERT_TRUE(loadControls());
    MDLGraphController* controller = mdlController("constants");
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->getMDLRootNodeController(), node(controller, 4));
    EXPECT_EQ(controller->getInputNodeControllers(),
              (std::vector<MDLGraphNodeController*>{node(controller, 1), nullptr, node(controller, 6)}));
    EXPECT_EQ(controller->getGraphDefinitionId(), "mdl_material");
    EXPECT_EQ(mdlController("annotated")->getGraphDefinitionId(), "");
    EXPECT_FALSE(mdlController("annotated")->getRootNodeController());
    // The node controllers find their graph's controller.
    EXPECT_EQ(MDLGraphNodeController::sGetController(MDLGraphNodeController::NodeBox(graph("constants")->nodes.itemAt(2))),
              node(controller, 3));
}

TEST_F(GraphControllerTest, LabelAndDescriptionAreOneUndoStepEach)
{
    ASSERT_TRUE(loadControls());
    MDLGraphController* controller = mdlController("annotated");
    ASSERT_TRUE(controller);
    takeSteps();
    EXPECT_EQ(controller->getLabel(), QStringLiteral("Annotated"));
    EXPECT_EQ(controller->getDescription(), QStringLiteral("Old text"));

    controller->setLabel(QStringLiteral("Annotated"));
    controller->setDescription("Old text");
    EXPECT_TRUE(takeSteps().empty()) << "unchanged";

    controller->setLabel(QStringLiteral("New label"));
    controller->setDescription("New text");
    const std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Set Graph Identifier"));
    EXPECT_EQ(steps[1].name, QStringLiteral("Set Graph Description"));
    EXPECT_EQ(controller->getLabel(), QStringLiteral("New label"));
    EXPECT_EQ(controller->getDescription(), QStringLiteral("New text"));
    steps[1].undo();
    steps[0].undo();
    EXPECT_EQ(controller->getLabel(), QStringLiteral("Annotated"));
    EXPECT_EQ(controller->getDescription(), QStringLiteral("Old text"));
}

} // namespace
} // namespace MDLControlTest
