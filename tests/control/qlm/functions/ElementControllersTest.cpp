// Folder and function controllers: one per element while held, renames as single undoable
// commands, and the function's change signal following its graph.

#include "FunctionsTestSupport.h"

#include "core/commands/UndoableCommand.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/elements/ElementControllers.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/elements/PackageController.h"

using namespace Zelk::QLMDataControl;
using Zelk::QLMData::Content::FuncGraph;
using Zelk::QLMData::Content::Function;
using Zelk::QLMData::Content::Group;

namespace {

class ElementControllersTest : public VornikTest::FunctionsTest
{
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can count
    // on the package being open.
    void SetUp() override
    {
        FunctionsTest::SetUp();
        ASSERT_TRUE(openUnfinished(QStringLiteral("func_functions.qlm"), "func_functions"));
    }

    // Null when the path leads to nothing or to an element that is not a function. The path is
    // looked up on every call, so after a rename the old name no longer finds the element.
    Zelk::Data::DataPointerBox<Function> function(const std::string& path) const
    {
        return dynamic_cast<Function*>(resolve(path));
    }

    // Undoes the last recorded command and forgets it.
    void undoLast()
    {
        // back() on an empty list would be undefined. The assertion leaves only this helper, not
        // the test that called it.
        ASSERT_FALSE(commands.empty());
        commands.back().dynamicCast<Zelk::Core::IUndoableCommand>()->undo();
        // Dropping the command makes the next call undo the one recorded before it, so repeated
        // calls walk backwards through the edits.
        commands.pop_back();
    }
};

TEST_F(ElementControllersTest, OneControllerPerElementWhileHeld)
{
    const PackageController::ObjectBox container(package.get());
    QSharedPointer<GroupController> group = PackageController::addGroup(container, QStringLiteral("lib"), 0);
    ASSERT_TRUE(group);
    const Zelk::Data::DataPointerBox<Group> element = group->getElement();
    // The lookup by element must give the very controller addGroup returned, not a second one for
    // the same folder.
    EXPECT_EQ(GroupListener::sGetController(element), group);
    const QWeakPointer<GroupController> first = group;
    // `group` is the last strong reference, since the one returned by the lookup above ended with
    // its statement. The weak pointer can therefore show whether anything else holds the
    // controller.
    group.reset();
    EXPECT_TRUE(first.isNull()) << "the listener keeps no controller alive";
    const QSharedPointer<GroupController> again = GroupListener::sGetController(element);
    ASSERT_TRUE(again);
    // The new controller has the name from the element, which outlives the controllers made for
    // it.
    EXPECT_EQ(again->getIdentifier(), QStringLiteral("lib"));
    EXPECT_EQ(element->listenerOfKind(Zelk::Data::listenerKey<GroupListener>()) != nullptr, true);

    const QSharedPointer<FunctionController> generic = FunctionListener::sGetController(function("generic"));
    ASSERT_TRUE(generic);
    EXPECT_EQ(FunctionListener::sGetController(function("generic")), generic);
    EXPECT_EQ(generic->getLabel(), QStringLiteral("Generic add"));
    EXPECT_EQ(generic->getUid(), 104u);
    EXPECT_EQ(generic->getType(), 0x20000u);
    EXPECT_EQ(generic->getFuncGraphController(), functionGraph("generic"));
    ASSERT_TRUE(generic->getInputsController());
    EXPECT_EQ(FunctionListener::sGetController(function("self_call"))->getInputsController()->getTweakInputCount(), 1u);
    // An empty box gives a null controller.
    EXPECT_FALSE(FunctionListener::sGetController({}));
}

// Each rename is one undoable command; a taken or invalid name is made valid and unique.
TEST_F(ElementControllersTest, RenamesAreSingleUndoableCommands)
{
    const PackageController::ObjectBox container(package.get());
    const QSharedPointer<GroupController> lib = PackageController::addGroup(container, QStringLiteral("lib"), 0);
    const QSharedPointer<GroupController> other = PackageController::addGroup(container, QStringLiteral("other"), 1);
    ASSERT_TRUE(lib && other);
    const QSharedPointer<FunctionController> generic = FunctionListener::sGetController(function("generic"));
    // Renaming and reading are held as callables so that one loop can drive folders and functions
    // alike. `previous` is the value expected once the command is undone.
    struct Case
    {
        const char* what;
        std::function<void()> rename;
        std::function<QString()> read;
        QString expected;
        QString previous;
        const char* command;
    };
    // Every case is undone before the next, and the expected names depend on it: the first turns
    // "lib" into "tiles" and back, so the second finds "lib" taken and gets "lib_1". Likewise
    // "generic" is the previous name in both function cases. In "summed up" the blank is not valid
    // and becomes an underscore.
    const std::vector<Case> cases = {
        {"a folder takes a free name", [&] { lib->setIdentifier(QStringLiteral("tiles")); },
         [&] { return lib->getIdentifier(); }, QStringLiteral("tiles"), QStringLiteral("lib"), "Set Group Identifier"},
        {"a sibling folder's name is made unique", [&] { other->setIdentifier(QStringLiteral("lib")); },
         [&] { return other->getIdentifier(); }, QStringLiteral("lib_1"), QStringLiteral("other"), "Set Group Identifier"},
        {"a function's name is made valid", [&] { generic->setIdentifier(QStringLiteral("summed up")); },
         [&] { return generic->getIdentifier(); }, QStringLiteral("summed_up"), QStringLiteral("generic"),
         "Set Group Identifier"},
        {"a sibling function's name is made unique", [&] { generic->setIdentifier(QStringLiteral("loop")); },
         [&] { return generic->getIdentifier(); }, QStringLiteral("loop_1"), QStringLiteral("generic"),
         "Set Group Identifier"},
        {"a folder's description", [&] { lib->setDescription(QStringLiteral("Tile graphs")); },
         [&] { return lib->getDescription(); }, QStringLiteral("Tile graphs"), QString(), "Set Group Description"},
    };
    for (const Case& test : cases) {
        // Forgets the commands recorded so far, including those of the two addGroup calls, so that
        // the count below is the rename's own.
        commands.clear();
        test.rename();
        EXPECT_EQ(test.read(), test.expected) << test.what;
        ASSERT_EQ(commands.size(), 1u) << test.what;
        EXPECT_EQ(commands.front()->getName(), QString::fromLatin1(test.command)) << test.what;
        undoLast();
        EXPECT_EQ(test.read(), test.previous) << test.what << " (undone)";
    }
    // The package still resolves the function by its name after the undo.
    EXPECT_TRUE(function("generic"));
}

// Links added or removed in the function's graph tell `changed`; a replaced graph tells it
// once and moves the connection, so the former graph's edits tell nothing.
TEST_F(ElementControllersTest, ChangeSignalFollowsTheGraph)
{
    const QSharedPointer<FunctionController> controller = FunctionListener::sGetController(function("generic"));
    ASSERT_TRUE(controller);
    int told = 0;
    // The scoped connection is declared after `told` and so ends before it, which keeps the lambda
    // from counting into a variable that is gone.
    const boost::signals2::scoped_connection counting = controller->changed.connect([&told] { ++told; });
    FuncGraphController* graph = controller->getFuncGraphController();
    ASSERT_TRUE(graph);
    FuncNodeController* add = node(*graph, 10);
    FuncNodeController* float2 = node(*graph, 11);
    ASSERT_TRUE(add && float2);
    // Connecting may tell the change more than once, so only a lower bound is checked. Replacing
    // the graph, below, must tell it exactly once.
    ASSERT_TRUE(add->getInputConnectorByIdentifier("a")->connect(float2->getOutputConnector(0)));
    EXPECT_GE(told, 1) << "a link added";
    told = 0;
    ASSERT_TRUE(add->getInputConnectorByIdentifier("a")->disconnect());
    EXPECT_GE(told, 1) << "a link removed";

    told = 0;
    // The new graph is empty and goes in as one command, which the last undo of this test takes
    // back.
    edit([&](Zelk::Data::ModificationContext& context) { function("generic")->paramValue.setValue(context, new FuncGraph); });
    EXPECT_EQ(told, 1) << "the graph replaced";
    // The former graph left the tree, and its controller with it.
    FuncGraphController* replaced = controller->getFuncGraphController();
    ASSERT_TRUE(replaced);
    told = 0;
    // Adding the node and setting the output are recorded as separate commands, hence the two undo
    // steps before the replacement itself is undone.
    FuncNodeController* added = replaced->addFunctionNode(Zelk::QLMData::Desc::FUNCTION_CONST_FLOAT1);
    ASSERT_TRUE(added);
    replaced->setOutputNode(added);
    EXPECT_GE(told, 1) << "the new graph's output set";

    // Undone, the first graph comes back and is followed again.
    undoLast(); // the output set
    undoLast(); // the node added
    told = 0;
    undoLast(); // the replacement
    EXPECT_EQ(told, 1) << "the graph put back";
    // Fetched again because `graph` points to the controller that went away with the replaced
    // graph.
    FuncGraphController* restored = controller->getFuncGraphController();
    ASSERT_TRUE(restored);
    // Node 10 belongs to the graph of the opened file, so finding it shows that the first graph is
    // back and not another empty one.
    ASSERT_TRUE(node(*restored, 10));
    told = 0;
    // A null node clears the output. The signal shows that the connection moved back along with
    // the graph.
    restored->setOutputNode(nullptr);
    EXPECT_GE(told, 1) << "the restored graph's output cleared";
}

} // namespace
