#include "CommandTestSupport.h"

#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "core/commands/GroupCommands.h"
#include "core/commands/Transaction.h"

#include <gtest/gtest.h>

using namespace Zelk::Core;
using namespace CoreTest;

namespace {

TEST(GroupCommands, MarkerNamesAndResults)
{
    const struct { ICommand::SPtr marker; const char* name; } cases[] = {
        {ICommand::SPtr(new BeginGroupCommand(ICommandGroup::SPtr(new UndoableCommandGroup("Set Author")))),
         "BeginGroupCommand (Set Author)"},
        {ICommand::SPtr(new BeginGroupCommand(ICommandGroup::SPtr(new UndoableCommandGroup("")))),
         "BeginGroupCommand ()"},
        {ICommand::SPtr(new BeginGroupCommand(ICommandGroup::SPtr(new NotUndoableCommandGroup))),
         "BeginGroupCommand ()"},
        {ICommand::SPtr(new BeginGroupCommand(ICommandGroup::SPtr())), "BeginGroupCommand"},
        {ICommand::SPtr(new EndGroupCommand), "EndGroupCommand"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.marker->getName(), c.name);
        EXPECT_TRUE(c.marker->execute()) << c.name;
    }
}

// Registers a command manager for the duration of one test.
class Transactions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ComponentsTable::get<ICommandManager>()) << "another test left a manager behind";
        m_manager = ComponentsTable::add(ComponentsTable::instance(), new CommandManager(nullptr));
        m_recorder = std::make_unique<SignalRecorder>(*m_manager);
    }
    void TearDown() override
    {
        m_recorder.reset();
        ComponentsTable::instance()->remove(m_manager);
    }

    QStringList events() const { return m_recorder->events; }
    CommandManager& manager() { return *m_manager; }

private:
    QSharedPointer<CommandManager> m_manager;
    std::unique_ptr<SignalRecorder> m_recorder;
};

TEST_F(Transactions, MarkersBracketTheEditAsPlainRuns)
{
    beginTransaction("Create Node");
    EXPECT_TRUE(manager().execute(makeCommand("Add node", true)));
    EXPECT_FALSE(manager().execute(makeCommand("Connect", false)));
    EXPECT_TRUE(manager().execute(makeCommand("Move", true)));
    commitTransaction();
    EXPECT_EQ(events(), (QStringList{"before:BeginGroupCommand (Create Node)", "ok:BeginGroupCommand (Create Node)",
                                     "before:Add node", "ok:Add node", "before:Connect", "failed:Connect",
                                     "before:Move", "ok:Move", "before:EndGroupCommand", "ok:EndGroupCommand"}));
}

TEST_F(Transactions, NothingIsPairedOrCounted)
{
    beginTransaction();
    beginNotUndoableTransaction();
    commitTransaction();
    commitTransaction();
    commitTransaction();
    {
        ScopedTransaction scope("Set Author");
    }
    EXPECT_EQ(events(), (QStringList{"before:BeginGroupCommand ()", "ok:BeginGroupCommand ()",
                                     "before:BeginGroupCommand ()", "ok:BeginGroupCommand ()",
                                     "before:EndGroupCommand", "ok:EndGroupCommand",
                                     "before:EndGroupCommand", "ok:EndGroupCommand",
                                     "before:EndGroupCommand", "ok:EndGroupCommand",
                                     "before:BeginGroupCommand (Set Author)", "ok:BeginGroupCommand (Set Author)",
                                     "before:EndGroupCommand", "ok:EndGroupCommand"}));
}

QStringList s_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        s_warnings << message + (context.file ? " (with source)" : "");
}

TEST(TransactionsWithoutManager, OnlyWarn)
{
    ASSERT_FALSE(ComponentsTable::get<ICommandManager>());
    s_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    beginTransaction("Create Node");
    beginNotUndoableTransaction();
    commitTransaction();
    qInstallMessageHandler(previous);
    EXPECT_EQ(s_warnings, (QStringList{"No command manager available for transaction.",
                                       "No command manager available for transaction.",
                                       "No command manager available for commit."}));
}

} // namespace
