#include "CommandTestSupport.h"

#include "core/commands/CommandManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using Zelk::Core::CommandManager;
using Zelk::Core::ICommand;
using namespace CoreTest;

namespace {

TEST(CommandManager, ExecuteAnnouncesRunAndReturnsResult)
{
    CommandManager manager;
    SignalRecorder recorder(manager);
    const ICommand::SPtr good = makeCommand("Good", true);
    const ICommand::SPtr bad = makeCommand("Bad", false);

    EXPECT_TRUE(manager.execute(good));
    EXPECT_FALSE(manager.execute(bad));
    EXPECT_FALSE(manager.execute(ICommand::SPtr()));

    EXPECT_EQ(recorder.events, (QStringList{"before:Good", "ok:Good", "before:Bad", "failed:Bad"}));
    EXPECT_EQ(recorder.commands, (QList<ICommand::SPtr>{good, good, bad, bad}));
    EXPECT_FALSE(manager.isJournalEnabled());
}

TEST(CommandManager, NestedRunsHappenInsideTheOuterRun)
{
    CommandManager manager;
    SignalRecorder recorder(manager);
    const ICommand::SPtr outer(new FunctionCommand("Create Node", [&manager] {
        EXPECT_FALSE(manager.execute(makeCommand("Add node", false)));
        return true;
    }));
    EXPECT_TRUE(manager.execute(outer));
    EXPECT_EQ(recorder.events,
              (QStringList{"before:Create Node", "before:Add node", "failed:Add node", "ok:Create Node"}));
}

TEST(CommandManager, PushRunsOnlyWhenEventsAreProcessed)
{
    ensureCoreApplication();
    CommandManager manager;
    SignalRecorder recorder(manager);
    const QSharedPointer<FunctionCommand> command(new FunctionCommand("Later", [] { return false; }));

    manager.push(command);
    manager.push(ICommand::SPtr());
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(command->executions, 0);

    QCoreApplication::sendPostedEvents(&manager);
    EXPECT_EQ(command->executions, 1);
    EXPECT_EQ(recorder.events, (QStringList{"before:Later", "failed:Later"}));
}

TEST(CommandManager, PendingPushDiesWithManager)
{
    ensureCoreApplication();
    bool ran = false;
    QWeakPointer<ICommand> watch;
    {
        CommandManager manager;
        const ICommand::SPtr command(new FunctionCommand("Never", [&ran] { return ran = true; }));
        watch = command;
        manager.push(command);
    }
    EXPECT_FALSE(watch.toStrongRef()) << "the discarded event released the command";
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

TEST(CommandManager, PostedEventKeepsCommandAlive)
{
    ensureCoreApplication();
    CommandManager manager;
    QWeakPointer<ICommand> watch;
    {
        const ICommand::SPtr command = makeCommand("Kept", true);
        watch = command;
        manager.push(command);
    }
    ASSERT_TRUE(watch.toStrongRef());
    SignalRecorder recorder(manager);
    QCoreApplication::sendPostedEvents(&manager);
    EXPECT_EQ(recorder.events, (QStringList{"before:Kept", "ok:Kept"}));
    recorder.commands.clear();
    EXPECT_FALSE(watch.toStrongRef());
}

TEST(CommandManager, OtherUserEventsAreNotCommands)
{
    ensureCoreApplication();
    CommandManager manager;
    SignalRecorder recorder(manager);
    QEvent foreign(QEvent::User);
    QCoreApplication::sendEvent(&manager, &foreign);
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST(UndoableCommand, DefaultRedoRunsExecuteAgainAndMergeRefuses)
{
    int runs = 0;
    FunctionCommand command("Step", [&runs] { return ++runs < 2; });
    EXPECT_TRUE(command.execute());
    EXPECT_FALSE(command.redo()) << "redo returns the result of execute";
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(command.mergeWith(makeCommand("Other", true)));
}

// Runs in a temporary working folder, where the journal lands.
class CommandJournal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(m_folder.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    static QByteArray journal()
    {
        QFile file("commands.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private:
    QTemporaryDir m_folder;
    QString m_previous;
};

TEST_F(CommandJournal, OffByDefaultAndTouchesNothing)
{
    CommandManager manager;
    EXPECT_FALSE(manager.execute(makeCommand("Quiet", false)));
    manager.push(makeCommand("Quiet push", true));
    QCoreApplication::sendPostedEvents(&manager);
    EXPECT_FALSE(QFile::exists("commands.log"));
}

// The process-wide first-write rule makes the order of these steps matter, so they share one test.
TEST_F(CommandJournal, RecordsRunsWithNestingFailuresAndPushes)
{
    {
        QFile stale("commands.log");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale line\n");
    }
    CommandManager manager;
    manager.setJournalEnabled(true);
    const ICommand::SPtr outer(new FunctionCommand("Create Node", [&manager] {
        return manager.execute(makeCommand("Add node", false));
    }));
    EXPECT_FALSE(manager.execute(outer));
    EXPECT_FALSE(manager.execute(makeCommand("", false)));
    EXPECT_TRUE(manager.execute(makeCommand(QString::fromUtf8("Café €"), true)));
    manager.push(makeCommand("Deferred", true));
    const QByteArray beforeDelivery = journal();
    QCoreApplication::sendPostedEvents(&manager);

    const QByteArray expected =
        "(execute : Create Node)\n"
        "Execute : Create Node\n"
        "\t(execute : Add node)\n"
        "\tExecute : Add node\n"
        "\tCommand 'Add node' Failed !\n"
        "Command 'Create Node' Failed !\n"
        "Command '' Failed !\n"
        "(execute : Caf\xe9 ?)\n"
        "Execute : Caf\xe9 ?\n"
        "(push : Deferred)\n";
    EXPECT_EQ(beforeDelivery, expected) << "the first line of the process empties the old file";
    EXPECT_EQ(journal(), expected + "(execute : Deferred)\nExecute : Deferred\n");
}

} // namespace
