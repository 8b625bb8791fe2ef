#include "core/commands/UndoableCommand.h"

namespace Zelk::Core {

bool UndoableCommand::redo()
{
    return execute();
}

bool UndoableCommand::mergeWith(const QSharedPointer<ICommand>&)
{
    return false;
}

} // namespace Zelk::Core
