#pragma once
// The undoable command of one data modification, with the journals undo and redo replay.

#include "core/commands/UndoableCommand.h"

#include <QString>

#include <functional>
#include <memory>

namespace Zelk::Data {

class HistoryScratch;
class ModificationContext;

// Runs one data modification and keeps the journals that undo and redo replay.
class CommandDataModification : public Core::UndoableCommand
{
public:
    using Function = std::function<bool(ModificationContext&)>;

    CommandDataModification(Function function, const QString& text, const QString& mergeKey);
    ~CommandDataModification() override;

    // Inside a running modification the function joins it and no journal is kept.
    // Throws std::bad_function_call for an empty function.
    bool execute() override;
    QString getName() const override { return m_text; }
    bool undo() override;
    bool redo() override;
    bool canMergeWith(const QSharedPointer<Core::ICommand>& newer) const override;
    bool mergeWith(const QSharedPointer<Core::ICommand>& newer) override;

    bool hasUndoHistory() const { return m_undoHistory != nullptr; }
    bool hasRedoHistory() const { return m_redoHistory != nullptr; }

private:
    // Replays one journal into a fresh one inside a reverting modification.
    static std::shared_ptr<HistoryScratch> replay(std::shared_ptr<HistoryScratch>& from);

    std::shared_ptr<HistoryScratch> m_undoHistory;
    std::shared_ptr<HistoryScratch> m_redoHistory;
    Function m_function;
    QString m_text;
    QString m_mergeKey;
};

} // namespace Zelk::Data
