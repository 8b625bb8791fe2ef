/*
 * Groups the commands that succeed during one edit and moves those groups between an undo and a
 * redo stack. The command manager's signal fills running; end moves it to done, and replay carries
 * the newest group across. Without a command manager nothing is recorded, and undo and redo return
 * false.
 */
#include "EditHistory.h"

#include "core/components/ComponentsTable.h"
// This tool is built without Qt's keyword macros; the command manager's interface uses
// "signals".
#define signals Q_SIGNALS
#include "core/commands/ICommandManager.h"
#undef signals
#include "core/commands/IUndoableCommand.h"

#include <algorithm>

namespace VornikGraph {

EditHistory::EditHistory()
{
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::Core::ICommandManager>();
    if (manager)
        connection = QObject::connect(manager.data(), &Zelk::Core::ICommandManager::commandSucceedSignal,
                                      [this](const Zelk::Core::ICommand::SPtr& command) { running.push_back(command); });
}

EditHistory::~EditHistory()
{
    // The connected lambda holds this, so it must not outlive the object.
    QObject::disconnect(connection);
}

void EditHistory::end()
{
    if (running.empty())
        return;
    done.push_back(running);
    undone.clear();
    running.clear();
}

bool EditHistory::replay(std::vector<Group>& from, std::vector<Group>& to, bool backwards)
{
    if (from.empty())
        return false;
    Group group = from.back();
    from.pop_back();
    // A command that is not undoable is passed over but stays in its group.
    const auto run = [backwards](const Zelk::Core::ICommand::SPtr& command) {
        if (auto undoable = command.dynamicCast<Zelk::Core::IUndoableCommand>())
            backwards ? undoable->undo() : undoable->redo();
    };
    if (backwards)
        std::for_each(group.rbegin(), group.rend(), run);
    else
        std::for_each(group.begin(), group.end(), run);
    to.push_back(std::move(group));
    return true;
}

} // namespace VornikGraph
