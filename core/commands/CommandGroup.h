#pragma once
// The named undo steps that the commands between a begin and an end marker form.

#include <QSharedPointer>
#include <QString>

namespace Zelk::Core {

// What the commands between a begin and an end marker form.
class ICommandGroup
{
public:
    using SPtr = QSharedPointer<ICommandGroup>;

    virtual ~ICommandGroup() = default;
    virtual QString getName() const = 0;
};

// One named undo step made of the bracketed commands.
class UndoableCommandGroup : public ICommandGroup
{
public:
    explicit UndoableCommandGroup(const QString& name);
    QString getName() const override;

private:
    QString m_name;
};

// Commands not meant for the undo history; it has no name.
class NotUndoableCommandGroup : public ICommandGroup
{
public:
    QString getName() const override;
};

} // namespace Zelk::Core
