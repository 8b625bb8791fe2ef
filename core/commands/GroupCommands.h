#pragma once
// The marker commands that open and close a group of commands; they change nothing.

#include "core/commands/CommandGroup.h"
#include "core/commands/ICommand.h"

namespace Zelk::Core {

// Marker run before the commands of a group; it changes nothing.
class BeginGroupCommand : public ICommand
{
public:
    explicit BeginGroupCommand(const ICommandGroup::SPtr& group);

    [[nodiscard]] bool execute() override;
    QString getName() const override;

    const ICommandGroup::SPtr& getGroup() const { return m_group; }

private:
    ICommandGroup::SPtr m_group;
};

// Marker run after the commands of a group; it changes nothing.
class EndGroupCommand : public ICommand
{
public:
    [[nodiscard]] bool execute() override;
    QString getName() const override;
};

} // namespace Zelk::Core
