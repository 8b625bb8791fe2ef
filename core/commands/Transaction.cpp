#include "core/commands/Transaction.h"

#include "core/commands/CommandGroup.h"
#include "core/components/ComponentsTable.h"
#include "core/commands/GroupCommands.h"
#include "core/commands/ICommandManager.h"

#include <QMessageLogger>

namespace Zelk::Core {

namespace {

// Runs the marker made by makeMarker, or warns when no manager is registered (then no
// marker is made at all) or the manager refuses the marker.
template <typename MakeMarker>
void runMarker(const char* missingManagerWarning, MakeMarker makeMarker)
{
    const QSharedPointer<ICommandManager> manager = ComponentsTable::get<ICommandManager>();
    if (!manager) {
        QMessageLogger(nullptr, 0, nullptr).warning("%s", missingManagerWarning);
        return;
    }
    if (!manager->execute(makeMarker()))
        QMessageLogger(nullptr, 0, nullptr).warning("A transaction marker was refused by the command manager.");
}

const char* const kBeginWarning = "No command manager available for transaction.";

template <typename Group, typename... Args>
ICommand::SPtr makeBeginMarker(const Args&... args)
{
    return ICommand::SPtr(new BeginGroupCommand(ICommandGroup::SPtr(new Group(args...))));
}

} // namespace

void beginTransaction(const QString& name)
{
    runMarker(kBeginWarning, [&name] { return makeBeginMarker<UndoableCommandGroup>(name); });
}

void beginNotUndoableTransaction()
{
    runMarker(kBeginWarning, [] { return makeBeginMarker<NotUndoableCommandGroup>(); });
}

void commitTransaction()
{
    runMarker("No command manager available for commit.", [] { return ICommand::SPtr(new EndGroupCommand); });
}

ScopedTransaction::ScopedTransaction(const QString& name)
{
    beginTransaction(name);
}

ScopedTransaction::~ScopedTransaction()
{
    commitTransaction();
}

} // namespace Zelk::Core
