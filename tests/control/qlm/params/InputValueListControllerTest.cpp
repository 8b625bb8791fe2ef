/*
 * Checks the input values of a node: identifiers are given a leading "#" and made unique, edits
 * are told by position, and a connection into an input value follows when that value is renamed or
 * removed. The signals are gathered as short texts, such as "+0" for an insertion and "3>1" for a
 * move.
 */
#include "ParamsTestSupport.h"

#include "control/qlm/controllers/parameters/InputValueListController.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using VornikTest::ParamsTest;
using Zelk::Data::DataPointerBox;

TEST_F(ParamsTest, InputValuesGetHashIdentifiersAndCarryTheirConnections)
{
    auto* node = static_cast<CompNode*>(graph->compNodes.at(0));
    InputValueListController inputs(DataPointerBox<InputValueListController::InputValueList>(&node->inputValues));
    std::vector<std::string> events;
    inputs.inputValueInserted.connect([&](std::size_t i) { events.push_back("+" + std::to_string(i)); });
    inputs.inputValueRemoved.connect([&](std::size_t i) { events.push_back("-" + std::to_string(i)); });
    inputs.inputValueMoved.connect(
        [&](std::size_t from, std::size_t to) { events.push_back(std::to_string(from) + ">" + std::to_string(to)); });

    // An empty name becomes "#input", then "#input_1". "input" gets its "#" first and then finds
    // both taken, so it ends as "#input_2"; "#x" has its mark already and stays.
    for (const char* wanted : {"", "", "input", "#x"})
        inputs.addInputValue(256, wanted);
    std::vector<std::string> identifiers;
    for (std::size_t i = 0; i < inputs.getInputValueCount(); ++i)
        identifiers.push_back(InputValueListController::getIdentifier(inputs.getInputValue(i)));
    EXPECT_EQ(identifiers, (std::vector<std::string>{"#input", "#input_1", "#input_2", "#x"}));
    EXPECT_EQ(events, (std::vector<std::string>{"+0", "+1", "+2", "+3"}));
    EXPECT_EQ(InputValueListController::getType(inputs.getInputValue("#x")), 256u);
    EXPECT_FALSE(inputs.getInputValue(9));

    // A connection into "#x", then "#x" renamed: the connection follows in the same step.
    edit([&](Zelk::Data::ModificationContext& context) {
        auto* connection = new Connection;
        connection->identifier.setValueWithoutHistory("#x");
        node->connections.pushBack(context, connection);
    });
    auto* connection = static_cast<Connection*>(node->connections.at(0));
    commands.clear();
    // The rename is made on the data, not by a controller method, so the controller must be
    // listening to its list. One undo restores both names.
    edit([&](Zelk::Data::ModificationContext& context) { inputs.getInputValue("#x")->identifier.setValue(context, "#y"); });
    EXPECT_EQ(connection->identifier.value(), "#y");
    undoLast();
    EXPECT_EQ(connection->identifier.value(), "#x");
    EXPECT_TRUE(inputs.getInputValue("#x"));

    events.clear();
    inputs.moveInputValue(3, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"3>1"}));
    // After the move "#x" stands at 1, hence the "-1" below.
    EXPECT_TRUE(inputs.removeInputValue(inputs.getInputValue("#x")));
    EXPECT_EQ(commandNames().last(), QStringLiteral("Remove Input Value"));
    EXPECT_EQ(node->connections.size(), 0u) << "the connection into it goes with it";
    EXPECT_EQ(events.back(), "-1");
    // An empty box is refused with false.
    EXPECT_FALSE(inputs.removeInputValue(InputValueListController::InputValueBox()));
}
