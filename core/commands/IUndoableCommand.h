#pragma once
// A command that carries its own undo data and may fold a newer command into itself.

#include "core/commands/ICommand.h"

namespace Zelk::Core {

// A command that carries its own undo data.
class IUndoableCommand : public ICommand
{
public:
    [[nodiscard]] virtual bool undo() = 0;
    [[nodiscard]] virtual bool redo() = 0;
    // Whether a newer command can be folded into this one as a single undo step.
    virtual bool canMergeWith(const QSharedPointer<ICommand>& newer) const = 0;
    [[nodiscard]] virtual bool mergeWith(const QSharedPointer<ICommand>& newer) = 0;
};

} // namespace Zelk::Core
