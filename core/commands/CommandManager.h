#pragma once
// The command manager: runs commands and announces each run, with an optional journal file.

#include "core/commands/ICommandManager.h"

namespace Zelk::Core {

// Runs commands and keeps no history: undo data lives in the commands themselves.
// With the journal on, every push, run and failure is written to "commands.log" in the
// working folder, indented by one tab per nested run.
class CommandManager : public ICommandManager
{
    Q_OBJECT

public:
    explicit CommandManager(QObject* parent = nullptr);

    void push(const ICommand::SPtr& command) override;
    [[nodiscard]] bool execute(const ICommand::SPtr& command) override;

    void setJournalEnabled(bool enabled) { m_journalEnabled = enabled; }
    bool isJournalEnabled() const { return m_journalEnabled; }

protected:
    bool event(QEvent* event) override;

private:
    [[nodiscard]] bool run(const ICommand::SPtr& command);
    void writeJournalLine(const QString& text) const;
    void journalNamedCommand(const char* prefix, const ICommand::SPtr& command) const;

    bool m_journalEnabled = false;
    int m_nestingDepth = 0;
};

} // namespace Zelk::Core
