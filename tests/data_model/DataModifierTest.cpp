#include "TestModel.h"

#include "core/commands/CommandManager.h"
#include "data/modification/DataModifierAsync.h"

#include <gtest/gtest.h>

using namespace TestModel;

TEST(DataModifier, runsEachModificationAsACommandOfTheManager)
{
    auto manager = QSharedPointer<Zelk::Core::CommandManager>::create();
    std::vector<std::string> signals_;
    std::vector<Zelk::Core::ICommand::SPtr> succeeded;
    QObject::connect(manager.data(), &Zelk::Core::ICommandManager::commandSucceedSignal,
                     [&](Zelk::Core::ICommand::SPtr command) {
                         signals_.push_back("ok " + command->getName().toStdString());
                         succeeded.push_back(command);
                     });
    QObject::connect(manager.data(), &Zelk::Core::ICommandManager::commandFailedSignal,
                     [&](Zelk::Core::ICommand::SPtr command) {
                         signals_.push_back("failed " + command->getName().toStdString());
                     });
    Zelk::Data::DataModifierAsync modifier(manager);

    Document document;
    modifier.modify(
        [&](ModificationContext& c) {
            document.version.setValue(c, 4);
            return true;
        },
        QStringLiteral("Set Version"), QString());
    modifier.modify(
        [&](ModificationContext& c) {
            document.version.setValue(c, 5);
            return false;
        },
        QStringLiteral("Bad Edit"), QString());
    EXPECT_EQ(signals_, (std::vector<std::string>{"ok Set Version", "failed Bad Edit"}));
    EXPECT_EQ(document.version.value(), 4u);

    // What the manager announced is undoable.
    ASSERT_EQ(succeeded.size(), 1u);
    auto* undoable = dynamic_cast<Zelk::Core::IUndoableCommand*>(succeeded[0].data());
    ASSERT_NE(undoable, nullptr);
    EXPECT_TRUE(undoable->undo());
    EXPECT_EQ(document.version.value(), 0u);
    EXPECT_TRUE(undoable->redo());
    EXPECT_EQ(document.version.value(), 4u);
}
