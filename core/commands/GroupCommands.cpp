#include "core/commands/GroupCommands.h"

namespace Zelk::Core {

BeginGroupCommand::BeginGroupCommand(const ICommandGroup::SPtr& group)
    : m_group(group)
{
}

bool BeginGroupCommand::execute()
{
    return true;
}

QString BeginGroupCommand::getName() const
{
    QString name = QStringLiteral("BeginGroupCommand");
    if (m_group)
        name += QStringLiteral(" (") + m_group->getName() + u')';
    return name;
}

bool EndGroupCommand::execute()
{
    return true;
}

QString EndGroupCommand::getName() const
{
    return QStringLiteral("EndGroupCommand");
}

} // namespace Zelk::Core
