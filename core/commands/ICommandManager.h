#pragma once
// What runs every command of the editing layer and announces each run.

#include "core/commands/ICommand.h"

#include <QObject>

namespace Zelk::Core {

// Runs every command of the editing layer and announces each run.
class ICommandManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Runs the command later, on the manager's thread, which announces its result.
    virtual void push(const ICommand::SPtr& command) = 0;
    // Runs the command at once and returns its result.
    [[nodiscard]] virtual bool execute(const ICommand::SPtr& command) = 0;

signals:
    void beforeCommandExecutionSignal(Zelk::Core::ICommand::SPtr);
    void commandSucceedSignal(Zelk::Core::ICommand::SPtr);
    void commandFailedSignal(Zelk::Core::ICommand::SPtr);
};

} // namespace Zelk::Core
