// The parameter controller of a QLM graph instance node: one signal per parameter list of the
// node, for value edits, insertions and removals, and silence where it is not attached.

#include "export/QLMGraphInstanceNodeParameterController.h"

#include "data/modification/ModificationContext.h"
#include "control/module/UndoableModification.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"
#include "tests/control/mdl/MDLControlTestSupport.h"

#include <array>
#include <functional>

using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

using Dyx::MDLDataEvaluation::QLMGraphInstanceNodeParameterController;
using Controller = QLMGraphInstanceNodeParameterController;

// A node controller that only stands for its node.
class NodeOnly : public Zelk::QLMDataControl::BaseNodeController
{
public:
    using BaseNodeController::BaseNodeController;
    ~NodeOnly() override = default;
};

// Emissions of the three signals: node parameters, common parameters, parameters.
using Counts = std::array<int, 3>;

// Each test gets a freshly loaded kinds.qlm, so edits made in one test don't reach the next. The
// raw pointers node and instance point into that document, and nodeController wraps the same node
// for the controllers under test.
class QLMGraphInstanceParameterControllerTest : public MDLControlFixture
{
protected:
    void SetUp() override
    {
        MDLControlFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lookups below would run on a fixture that is not set up.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(load(QStringLiteral("kinds.qlm")));
        MDLGraph* all = graph("all_kinds");
        ASSERT_TRUE(all);
        for (std::size_t index = 0; index < all->nodes.size(); ++index)
            if (all->nodes.itemAt(index)->uid.value() == 6)
                node = all->nodes.itemAt(index);
        // The search leaves node null when no node has uid 6, and the next line dereferences it.
        ASSERT_TRUE(node);
        // valueAs answers null when the node's implementation is of another kind, so a changed
        // test document stops here and not in the middle of a test.
        instance = node->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
        ASSERT_TRUE(instance);
        nodeController = std::make_unique<NodeOnly>(mdlController("all_kinds"),
                                                    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Node>(node));
    }
    void TearDown() override
    {
        // Dropped before the base fixture tears down, because it was built on the graph controller
        // and the node that the base fixture provides.
        nodeController.reset();
        MDLControlFixture::TearDown();
    }

    // Runs the step as one undoable modification, so one call makes one entry to undo.
    // WithoutALiveNodeItNeverEmits relies on this when it takes back the last step.
    static void edit(const std::function<void(Zelk::Data::ModificationContext&)>& step)
    {
        Dyx::ModuleDataControl::modifyUndoable(step, QStringLiteral("edit"));
    }
    // The lambdas hold the counters by shared pointer, so a signal sent after the test has let go
    // of its own pointer still writes to live memory. No receiver object is given, so the
    // connections last as long as the controller.
    static std::shared_ptr<Counts> count(Controller& controller)
    {
        auto counts = std::make_shared<Counts>(Counts{0, 0, 0});
        QObject::connect(&controller, &Controller::signalNodeParametersChanged, [counts] { ++(*counts)[0]; });
        QObject::connect(&controller, &Controller::signalCommonParametersChanged, [counts] { ++(*counts)[1]; });
        QObject::connect(&controller, &Controller::signalParametersChanged, [counts] { ++(*counts)[2]; });
        return counts;
    }
    // Linear search that answers the first match, or null. The edit steps dereference the result
    // at once, so the names they pass must exist in the loaded node.
    static MDLParameter* parameterNamed(ParameterList& list, const std::string& name)
    {
        for (std::size_t index = 0; index < list.size(); ++index)
            if (list.itemAt(index)->name.value() == name)
                return list.itemAt(index);
        return nullptr;
    }
    // The name is set without history because the parameter is not yet in a tree and no
    // modification is running for it. The caller passes the raw pointer on to a list's insert.
    static MDLParameter* newParameter(const std::string& name)
    {
        auto* parameter = new MDLParameter();
        parameter->name.setValueWithoutHistory(name);
        return parameter;
    }

    MDLGraphNode* node = nullptr;
    MDLGraphNodeImplementationQLMInstance* instance = nullptr;
    std::unique_ptr<NodeOnly> nodeController;
};

TEST_F(QLMGraphInstanceParameterControllerTest, EachListAnnouncesItsOwnEdits)
{
    const auto controller = std::make_shared<Controller>(nodeController.get());
    const auto counts = count(*controller);
    struct Case
    {
        const char* what;
        std::function<void(Zelk::Data::ModificationContext&)> step;
        // The whole triple is compared, so a step that also triggers a neighbouring signal fails,
        // and so does one that emits its own signal twice.
        Counts expected;
    };
    // The steps run in this order on one document and their changes add up: the move, for example,
    // works on the graph parameters after "added" was inserted at index 0. Moving an entry and
    // changing the path leave values and membership alone, hence no signal.
    const Case cases[] = {
        {"value of a node parameter",
         [&](Zelk::Data::ModificationContext& c) {
             parameterNamed(instance->parameters, "$directx_normal")->value.valueAs<ValueBool>()->setValue(c, true);
         },
         {1, 0, 0}},
        {"value of a common parameter",
         [&](Zelk::Data::ModificationContext& c) {
             parameterNamed(instance->qlmCommonParameters, "$randomseed")->value.valueAs<ValueInt1>()->setValue(c, {{7}});
         },
         {0, 1, 0}},
        {"value of a graph parameter",
         [&](Zelk::Data::ModificationContext& c) {
             parameterNamed(instance->qlmParameters, "scale")->value.valueAs<ValueFloat1>()->setValue(c, {{3.0f}});
         },
         {0, 0, 1}},
        {"default flag of a graph parameter",
         [&](Zelk::Data::ModificationContext& c) { parameterNamed(instance->qlmParameters, "grain")->isDefaultValue.setValue(c, false); },
         {0, 0, 1}},
        {"insertion of a graph parameter",
         [&](Zelk::Data::ModificationContext& c) { instance->qlmParameters.insert(c, 0, newParameter("added")); },
         {0, 0, 1}},
        {"removal of a common parameter",
         [&](Zelk::Data::ModificationContext& c) { instance->qlmCommonParameters.erase(c, instance->qlmCommonParameters.itemAt(0)); },
         {0, 1, 0}},
        {"insertion of a node parameter",
         [&](Zelk::Data::ModificationContext& c) { instance->parameters.insert(c, 5, newParameter("$extra")); },
         {1, 0, 0}},
        {"a move only", [&](Zelk::Data::ModificationContext& c) { instance->qlmParameters.move(c, 0, 2); }, {0, 0, 0}},
        {"the node's path", [&](Zelk::Data::ModificationContext& c) { instance->path.setValue(c, "pkg:///other"); }, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        *counts = Counts{0, 0, 0};
        // The counts are read right after the edit returns, so the signals have to arrive while
        // the modification is being carried out or closed.
        edit(c.step);
        EXPECT_EQ(*counts, c.expected) << c.what;
    }
}

TEST_F(QLMGraphInstanceParameterControllerTest, WithoutALiveNodeItNeverEmits)
{
    const auto unattached = std::make_shared<Controller>(nullptr);
    const auto noNode = count(*unattached);

    // Made while the node is deleted, it stays deaf when the node comes back.
    auto* nodes = dynamic_cast<Zelk::Data::ContainerList<MDLGraphNode>*>(node->parent());
    // The node's parent is the list that holds it. The cast gives the typed list needed to erase
    // the node.
    ASSERT_TRUE(nodes);
    edit([&](Zelk::Data::ModificationContext& c) { nodes->erase(c, node); });
    ASSERT_FALSE(node->isInDataTree());
    // Has to be made between the deletion and the undo: at this moment the controller gets a node
    // controller whose node is outside the tree.
    const auto late = std::make_shared<Controller>(nodeController.get());
    const auto lateCounts = count(*late);
    // The deletion is the latest step, so undoing the last entry puts the same node object back
    // and the pointers in the fixture can be used again.
    takeSteps().back().undo();
    ASSERT_TRUE(node->isInDataTree());

    // The two edits touch the graph parameters and the node parameters. A controller attached to
    // the node would count 1, 0, 1 here.
    edit([&](Zelk::Data::ModificationContext& c) { instance->qlmParameters.insert(c, 0, newParameter("added")); });
    edit([&](Zelk::Data::ModificationContext& c) {
        parameterNamed(instance->parameters, "$use_physical_size")->value.valueAs<ValueBool>()->setValue(c, false);
    });
    EXPECT_EQ(*noNode, (Counts{0, 0, 0}));
    EXPECT_EQ(*lateCounts, (Counts{0, 0, 0}));
}

TEST_F(QLMGraphInstanceParameterControllerTest, AControllerGoneLeavesTheListsWorking)
{
    auto first = std::make_shared<Controller>(nodeController.get());
    const auto second = std::make_shared<Controller>(nodeController.get());
    const auto counts = count(*second);
    // Both controllers watch the same lists. Destroying the first must neither leave a callback
    // into freed memory nor cut off the second.
    first.reset();

    edit([&](Zelk::Data::ModificationContext& c) { instance->qlmCommonParameters.insert(c, 0, newParameter("$extra")); });
    edit([&](Zelk::Data::ModificationContext& c) { instance->qlmParameters.erase(c, instance->qlmParameters.itemAt(0)); });
    EXPECT_EQ(*counts, (Counts{0, 1, 1}));
    // The node starts with three common parameters, and the insertion above makes four. The
    // removal was made in another list.
    EXPECT_EQ(instance->qlmCommonParameters.size(), 4u);
}

} // namespace
} // namespace MDLControlTest
