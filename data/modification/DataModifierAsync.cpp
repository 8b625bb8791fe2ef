/*
 * Wraps an edit function in an undoable command and passes on the command manager's verdict.
 */
#include "data/modification/DataModifierAsync.h"

#include "core/commands/ICommandManager.h"
#include "data/modification/CommandDataModification.h"

namespace Zelk::Data {

DataModifierAsync::DataModifierAsync(QSharedPointer<Core::ICommandManager> manager) : m_manager(std::move(manager)) {}

DataModifierAsync::~DataModifierAsync() = default;

bool DataModifierAsync::modify(std::function<bool(ModificationContext&)> function, const QString& text,
                               const QString& mergeKey)
{
    Core::ICommand::SPtr command(new CommandDataModification(std::move(function), text, mergeKey));
    // Without a manager the function is never run and the command is freed on return.
    return m_manager && m_manager->execute(command);
}

} // namespace Zelk::Data
