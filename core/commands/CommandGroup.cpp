#include "core/commands/CommandGroup.h"

namespace Zelk::Core {

UndoableCommandGroup::UndoableCommandGroup(const QString& name)
    : m_name(name)
{
}

QString UndoableCommandGroup::getName() const
{
    return m_name;
}

QString NotUndoableCommandGroup::getName() const
{
    return {};
}

} // namespace Zelk::Core
