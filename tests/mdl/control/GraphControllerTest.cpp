/*
 * Checks how a graph's controller is found, what it adds to the graph on first use, what it
 * reports about inputs and definition, and how its text edits undo. Each test loads the controls
 * first and then compares the undo steps collected by takeSteps with the ones it expects. Since a
 * controller's creation can itself record steps, the order of lookups and takeSteps calls matters.
 */
#include "tests/mdl/control/MDLControlTestSupport.h"

#include "mdl/control/MDLAnnotationListController.h"
#include "mdl/control/MDLDataComponent.h"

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
    // Counted after the controller exists, so the lists already hold what it added. The sum below
    // therefore matches only if these constants had no annotations beforehand. Nodes with another
    // implementation give null and are skipped.
    for (Zelk::Data::BaseObject* child : graph("constants")->nodes)
        if (auto* constant = static_cast<MDLGraphNode*>(child)->implementation.valueAs<MDLGraphNodeImplementationConstant>())
            constantAnnotations += constant->annotations.size();
    std::vector<Step> steps = takeSteps();
    EXPECT_EQ(steps.size(), 5u + constantAnnotations);
    for (const Step& step : steps)
        EXPECT_EQ(step.name, QStringLiteral("Add new MDL annotation"));
    const auto* annotations = &graph("constants")->annotations;
    // Fatal on purpose: the checks below read items 0 and 4, which need five entries. They pin the
    // first and last place, so the order of insertion matters too.
    ASSERT_EQ(annotations->size(), 5u);
    EXPECT_EQ(annotations->itemAt(0)->mdlPath.value(), MDLAnnotationListController::descriptionSignature);
    EXPECT_EQ(annotations->itemAt(4)->mdlPath.value(), MDLAnnotationListController::copyrightNoticeSignature);

    // A second lookup by name and one through the data component must both give the same object,
    // and neither may record another step.
    EXPECT_EQ(mdlController("constants"), first);
    const MDLDataComponent component;
    EXPECT_EQ(component.getGraphController(Zelk::QLMDataControl::ObjectBox(graph("constants"))), first);
    EXPECT_TRUE(takeSteps().empty()) << "initialisation runs once";

    EXPECT_TRUE(mdlController("annotated"));
    EXPECT_TRUE(takeSteps().empty()) << "a graph with the annotations gets none";

    // No controller comes back for this graph, for a node in place of a graph, or for an empty
    // box.
    EXPECT_FALSE(component.getGraphController(Zelk::QLMDataControl::ObjectBox(graph("materialx"))));
    EXPECT_FALSE(component.getGraphController(Zelk::QLMDataControl::ObjectBox(graph("constants")->nodes.itemAt(0))));
    EXPECT_FALSE(component.getGraphController(Zelk::QLMDataControl::ObjectBox()));
}

TEST_F(GraphControllerTest, RootInputsAndDefinition)
{
    ASSERT_TRUE(loadControls());
    MDLGraphController* controller = mdlController("constants");
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->getMDLRootNodeController(), node(controller, 4));
    // The null entry keeps its position, so an input's index stays the same whether or not it has
    // a node controller.
    EXPECT_EQ(controller->getInputNodeControllers(),
              (std::vector<MDLGraphNodeController*>{node(controller, 1), nullptr, node(controller, 6)}));
    EXPECT_EQ(controller->getGraphDefinitionId(), "mdl_material");
    // Without a root node controller, the definition id is an empty string.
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
    // Drops steps left from loading and creating the controller, so that the counts below cover
    // the setters alone.
    takeSteps();
    EXPECT_EQ(controller->getLabel(), QStringLiteral("Annotated"));
    EXPECT_EQ(controller->getDescription(), QStringLiteral("Old text"));

    // Setting the value already present must not leave an empty step in the undo history.
    controller->setLabel(QStringLiteral("Annotated"));
    controller->setDescription("Old text");
    EXPECT_TRUE(takeSteps().empty()) << "unchanged";

    controller->setLabel(QStringLiteral("New label"));
    controller->setDescription("New text");
    const std::vector<Step> steps = takeSteps();
    // Stops the test before steps[1] is read if a setter recorded no step.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Set Graph Identifier"));
    EXPECT_EQ(steps[1].name, QStringLiteral("Set Graph Description"));
    EXPECT_EQ(controller->getLabel(), QStringLiteral("New label"));
    EXPECT_EQ(controller->getDescription(), QStringLiteral("New text"));
    // Undone newest first, as an undo stack would do it.
    steps[1].undo();
    steps[0].undo();
    EXPECT_EQ(controller->getLabel(), QStringLiteral("Annotated"));
    EXPECT_EQ(controller->getDescription(), QStringLiteral("Old text"));
}

} // namespace
} // namespace MDLControlTest
