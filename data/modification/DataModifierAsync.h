#pragma once
// The service that runs every data modification as an undoable command.

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

namespace Zelk::Core {
class ICommandManager;
}

namespace Zelk::Data {

class ModificationContext;

// The service through which every editing controller runs a data modification: the
// function becomes an undoable command that the command manager executes at once.
class DataModifierAsync : public QObject
{
    Q_OBJECT

public:
    explicit DataModifierAsync(QSharedPointer<Core::ICommandManager> manager);
    ~DataModifierAsync() override;

    // The function must not be empty. An empty mergeKey keeps the edit a step of its own. False
    // when there is no command manager or the modification failed.
    bool modify(std::function<bool(ModificationContext&)> function, const QString& text, const QString& mergeKey);

private:
    QSharedPointer<Core::ICommandManager> m_manager;
};

} // namespace Zelk::Data
