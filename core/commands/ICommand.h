#pragma once
// One change made through the command manager.

#include <QSharedPointer>
#include <QString>

namespace Zelk::Core {

// One change made through the command manager.
class ICommand
{
public:
    using SPtr = QSharedPointer<ICommand>;

    virtual ~ICommand() = default;
    // True on success; a failure is announced by the manager (commandFailedSignal).
    [[nodiscard]] virtual bool execute() = 0;
    // Display name; may be empty. The manager uses it only for its journal.
    virtual QString getName() const = 0;
};

} // namespace Zelk::Core
