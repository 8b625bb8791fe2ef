#pragma once
// What the command tests share: an application object for posted events and commands made of
// functions.

#include "core/commands/ICommandManager.h"
#include "core/commands/UndoableCommand.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <functional>

namespace CoreTest {

// Posted events are delivered only through an application object.
inline void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// A named command whose work is a function.
class FunctionCommand : public Zelk::Core::UndoableCommand
{
public:
    FunctionCommand(QString name, std::function<bool()> work)
        : m_name(std::move(name))
        , m_work(std::move(work))
    {
    }

    bool execute() override
    {
        ++executions;
        return m_work();
    }
    QString getName() const override { return m_name; }
    bool undo() override { return true; }
    bool canMergeWith(const QSharedPointer<Zelk::Core::ICommand>&) const override { return false; }

    int executions = 0;

private:
    QString m_name;
    std::function<bool()> m_work;
};

inline Zelk::Core::ICommand::SPtr makeCommand(const QString& name, bool result)
{
    return Zelk::Core::ICommand::SPtr(new FunctionCommand(name, [result] { return result; }));
}

// Records the manager's signals as "before:<name>", "ok:<name>", "failed:<name>".
struct SignalRecorder
{
    QStringList events;
    QList<Zelk::Core::ICommand::SPtr> commands;

    explicit SignalRecorder(Zelk::Core::ICommandManager& manager)
    {
        using M = Zelk::Core::ICommandManager;
        record(manager, &M::beforeCommandExecutionSignal, "before:");
        record(manager, &M::commandSucceedSignal, "ok:");
        record(manager, &M::commandFailedSignal, "failed:");
    }

private:
    template <typename Signal>
    void record(Zelk::Core::ICommandManager& manager, Signal signal, const QString& tag)
    {
        QObject::connect(&manager, signal, [this, tag](const Zelk::Core::ICommand::SPtr& command) {
            events << tag + command->getName();
            commands << command;
        });
    }
};

} // namespace CoreTest
