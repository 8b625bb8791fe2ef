// Removing data objects as one command, replacing usage lists, and copying objects
// through XML text.

#include "tests/package/content/ContentTestSupport.h"
#include "tests/package/content/EditTestSupport.h"

#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "package/content/edits/ContentEdits.h"
#include "package/content/ContentFactories.h"
#include "package/content/edits/DataController.h"
#include "package/content/graphs/Graph.h"
#include "package/content/edits/XmlTextCopy.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;
using Zelk::Core::ComponentsTable;
using Zelk::Data::BaseObject;
using Zelk::QLMDataControl::DataController;

namespace {

// Registers a data modifier for the test and keeps the commands it ran.
struct Removal : ::testing::Test
{
    // Sets up a package with a folder holding one graph, a second graph holding a node and an
    // input, and a dependency. The modifier goes in first, but the tree is filled without history,
    // so the command list is still empty when a test begins.
    Removal()
    {
        manager = QSharedPointer<Zelk::Core::CommandManager>::create();
        // Only commands that succeeded are recorded, so the size of the list tells how many
        // removals went through.
        QObject::connect(manager.data(), &Zelk::Core::ICommandManager::commandSucceedSignal,
                         [this](Zelk::Core::ICommand::SPtr command) { commands.append(command); });
        // The DataController functions are static and are given no modifier, so it is supplied
        // through the components table. The returned pointer is kept because removal from the
        // table needs it.
        modifier = ComponentsTable::instance()->add(new Zelk::Data::DataModifierAsync(manager));

        folder = createGroup(QStringLiteral("folder"), QString());
        live.package->content.pushBackWithoutHistory(folder);
        inner = createGraph(QStringLiteral("inner"), QString());
        folder->content.pushBackWithoutHistory(inner);
        graph = createGraph(QStringLiteral("graph"), QString());
        live.package->content.pushBackWithoutHistory(graph);
        node = new CompNode;
        graph->compNodes.pushBackWithoutHistory(node);
        input = createParamInput(QStringLiteral("in"), 1, true, 3);
        graph->paraminputs.pushBackWithoutHistory(input);
        dependency = new Dependency;
        live.package->dependencies.pushBackWithoutHistory(dependency);
    }
    // The table outlives the fixture; a modifier left in it would still be there for the next
    // test.
    ~Removal() override { ComponentsTable::instance()->remove(modifier); }

    // Needs at least one recorded command, since last() may not be called on an empty list.
    // Returns null if that command can't be undone. The list keeps ownership.
    Zelk::Core::IUndoableCommand* lastCommand()
    {
        return dynamic_cast<Zelk::Core::IUndoableCommand*>(commands.last().data());
    }

    QSharedPointer<Zelk::Core::CommandManager> manager;
    QSharedPointer<Zelk::Data::DataModifierAsync> modifier;
    QList<Zelk::Core::ICommand::SPtr> commands;
    LivePackage live;
    Group* folder;
    Graph* inner;
    Graph* graph;
    CompNode* node;
    ParamInput* input;
    Dependency* dependency;
};

TEST_F(Removal, OneCommandRemovesFoldersTheirItemsAndNodes)
{
    // The selection overlaps on purpose: the inner graph lies in a folder that is also removed,
    // the node is listed twice, and one box is null. All of it must still make one command.
    DataController::removeBoxes({folder, inner, node, node, {}});
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.last()->getName(), QStringLiteral("Remove Data"));
    EXPECT_EQ(live.package->content.size(), 1u);
    // The inner graph is taken out of the folder as well, not just carried away with it.
    EXPECT_TRUE(folder->content.empty());
    EXPECT_TRUE(graph->compNodes.empty());

    ASSERT_NE(lastCommand(), nullptr);
    lastCommand()->undo();
    ASSERT_EQ(live.package->content.size(), 2u);
    // Undo must restore positions as well as items: the folder returns to its place before the
    // graph.
    EXPECT_EQ(live.package->content.at(0), folder);
    EXPECT_EQ(folder->content.at(0), inner);
    EXPECT_EQ(graph->compNodes.at(0), node);
}

TEST_F(Removal, ObjectsOutsideTheRemovableListsAreSkipped)
{
    // None of these can be removed this way: a graph input, a dependency, and a list instead of an
    // item in one. The command still runs but changes nothing.
    DataController::removeBoxes({input, dependency, &graph->compNodes});
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(graph->paraminputs.size(), 1u);
    EXPECT_EQ(live.package->dependencies.size(), 1u);
    EXPECT_EQ(graph->compNodes.size(), 1u);

    // An empty list is still a command; packages leave the packages list.
    DataController::removeBoxes({});
    EXPECT_EQ(commands.size(), 2);
    DataController::removeBoxes({live.package});
    EXPECT_TRUE(live.root.content.empty());
}

TEST(Usages, ReplacedByNewObjectsInOrder)
{
    GraphOutput output;
    auto* old = new Usage;
    output.usages.pushBackWithoutHistory(old);
    // The fields are name, components and colour space, in that order; an empty colour space is
    // allowed.
    const QList<UsageRecord> records = {{"baseColor", "RGBA", "sRGB"}, {"height", "L", ""}};
    Zelk::Data::DataPointerBox<Usage> oldBox(old);
    modify([&](Zelk::Data::ModificationContext& context) { return replaceUsages(context, &output.usages, records); });
    // Two, not three: the old usage is gone and the new ones were not appended to it.
    ASSERT_EQ(output.usages.size(), 2u);
    EXPECT_EQ(output.usages.itemAt(0)->name.value(), "baseColor");
    EXPECT_EQ(output.usages.itemAt(0)->components.value(), "RGBA");
    EXPECT_EQ(output.usages.itemAt(0)->colorspace.value(), "sRGB");
    EXPECT_EQ(output.usages.itemAt(1)->name.value(), "height");
    // An empty list of records clears the usages.
    modify([&](Zelk::Data::ModificationContext& context) { return replaceUsages(context, &output.usages, {}); });
    EXPECT_TRUE(output.usages.empty());
}

TEST(XmlTextCopy, DeepCopiesRoundTripAndOtherClassesAreRefused)
{
    Graph source;
    source.identifier.setValueWithoutHistory("g");
    source.uid.setValueWithoutHistory(12);
    // The label holds characters that XML reserves, so it survives the trip only if they are
    // escaped.
    source.attributes.label.setValueWithoutHistory("Label <&>");
    source.paraminputs.pushBackWithoutHistory(createParamInput(QStringLiteral("in"), 1024, false, 5));
    auto* compNode = new CompNode;
    compNode->uid.setValueWithoutHistory(7);
    auto* parameter = new Parameter;
    parameter->name.setValueWithoutHistory("p");
    auto* constant = new ConstantValueFloat3;
    // 0.1f has no exact binary form, so its text must carry enough digits to read back as the same
    // float. The comparison at the end of the copy is exact.
    constant->setValueWithoutHistory(Zelk::Data::Vec<float, 3>{{0.1f, 2, -3}});
    parameter->paramValue.setValueWithoutHistory(constant);
    auto* filter = new CompFilter;
    filter->parameters.pushBackWithoutHistory(parameter);
    compNode->compImplementation.setValueWithoutHistory(filter);
    source.compNodes.pushBackWithoutHistory(compNode);
    source.baseParameterOverrides.pushBackWithoutHistory(new CommonParameterOverride);

    Graph copy;
    readFromXmlText(Zelk::Data::DataPointerBox<BaseObject>(&source), &copy);
    // Comparing the written documents covers the whole tree at once; an empty difference means
    // they agree.
    EXPECT_EQ(documentDifference(writeXml(copy), writeXml(source)).toStdString(), "");
    // Equal text is not enough: the copy needs its own node, or a change in one graph would show
    // up in the other.
    EXPECT_NE(copy.compNodes.at(0), source.compNodes.at(0));
    const auto* copiedConstant = copy.compNodes.itemAt(0)
                                     ->compImplementation.valueAs<CompFilter>()
                                     ->parameters.itemAt(0)
                                     ->paramValue.valueAs<ConstantValueFloat3>();
    ASSERT_NE(copiedConstant, nullptr);
    EXPECT_EQ(copiedConstant->value(), constant->value());

    // A graph output does not read into a graph.
    const QString before = writeXml(copy);
    GraphOutput other;
    other.identifier.setValueWithoutHistory("out");
    readFromXmlText(Zelk::Data::DataPointerBox<BaseObject>(&other), &copy);
    EXPECT_EQ(writeXml(copy), before);
}

} // namespace
