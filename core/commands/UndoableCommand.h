#pragma once
// Defaults for undoable commands: redo runs the command again, merging is refused.

#include "core/commands/IUndoableCommand.h"

namespace Zelk::Core {

// Defaults for undoable commands: redo runs the command again, merging is refused.
class UndoableCommand : public IUndoableCommand
{
public:
    [[nodiscard]] bool redo() override;
    [[nodiscard]] bool mergeWith(const QSharedPointer<ICommand>& newer) override;
};

} // namespace Zelk::Core
