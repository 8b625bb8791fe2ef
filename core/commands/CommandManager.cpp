#include "core/commands/CommandManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

namespace Zelk::Core {

namespace {

const char* const kJournalFileName = "commands.log";

// The first journal line of the process empties the file; later lines are appended.
bool journalFirstWrite = true;

class QEventExecuteCommand : public QEvent
{
public:
    explicit QEventExecuteCommand(ICommand::SPtr command)
        : QEvent(QEvent::User)
        , m_command(std::move(command))
    {
    }

    const ICommand::SPtr& command() const { return m_command; }

private:
    ICommand::SPtr m_command;
};

} // namespace

CommandManager::CommandManager(QObject* parent)
    : ICommandManager(parent)
{
}

void CommandManager::push(const ICommand::SPtr& command)
{
    journalNamedCommand("(push : ", command);
    QCoreApplication::postEvent(this, new QEventExecuteCommand(command), Qt::NormalEventPriority);
}

bool CommandManager::execute(const ICommand::SPtr& command)
{
    journalNamedCommand("(execute : ", command);
    return run(command);
}

bool CommandManager::event(QEvent* event)
{
    // Other posted events of the system share the type number: tell ours by class.
    if (auto* executeEvent = dynamic_cast<QEventExecuteCommand*>(event)) {
        // A pushed command's result is announced by the signals, there being no caller to answer.
        (void)execute(executeEvent->command());
        return true;
    }
    return ICommandManager::event(event);
}

bool CommandManager::run(const ICommand::SPtr& command)
{
    if (!command)
        return false;
    emit beforeCommandExecutionSignal(command);

    const bool journal = m_journalEnabled;
    if (journal) {
        const QString name = command->getName();
        if (!name.isEmpty())
            writeJournalLine(QStringLiteral("Execute : ") + name + u'\n');
        ++m_nestingDepth;
    }

    const bool succeeded = command->execute();

    if (journal)
        --m_nestingDepth;
    if (succeeded) {
        emit commandSucceedSignal(command);
        return true;
    }
    if (journal)
        writeJournalLine(QStringLiteral("Command '%1' Failed !\n").arg(command->getName()));
    emit commandFailedSignal(command);
    return false;
}

void CommandManager::journalNamedCommand(const char* prefix, const ICommand::SPtr& command) const
{
    if (!m_journalEnabled || !command)
        return;
    const QString name = command->getName();
    if (!name.isEmpty())
        writeJournalLine(QLatin1String(prefix) + name + QStringLiteral(")\n"));
}

void CommandManager::writeJournalLine(const QString& text) const
{
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text;
    if (journalFirstWrite) {
        journalFirstWrite = false;
        mode |= QIODevice::Truncate;
    } else {
        mode |= QIODevice::Append;
    }
    // Opened and closed for every line, so the journal is complete on disk after each one.
    QFile file(QString::fromLatin1(kJournalFileName));
    if (!file.open(mode))
        return;
    file.write(QByteArray(qMax(m_nestingDepth, 0), '\t') + text.toLatin1());
}

} // namespace Zelk::Core
