/*
 * Runs an edit function inside a modification context and keeps the journal it fills. Undo replays
 * that journal, which records the inverse edits into a fresh one for redo, and redo does the same
 * the other way round. The running context is published as the current one, which is how a nested
 * command finds and joins it. Commands with equal, non-empty merge keys can fold their undo
 * journals into one step.
 */
#include "data/modification/CommandDataModification.h"

#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"

namespace Zelk::Data {

CommandDataModification::CommandDataModification(Function function, const QString& text, const QString& mergeKey)
    : m_function(std::move(function))
    , m_text(text)
    , m_mergeKey(mergeKey)
{
}

CommandDataModification::~CommandDataModification() = default;

bool CommandDataModification::execute()
{
    if (ModificationContext* running = ModificationContext::current()) {
        const bool result = m_function(*running);
        // The edits belong to the running context, so this command gets no journal and its undo()
        // does nothing yet returns true. A false result is only passed on; it does not mark the
        // running context as failed.
        running->notifyListeners();
        return result;
    }
    auto history = std::make_shared<HistoryScratch>();
    bool result = false;
    {
        ModificationContext context(history, false);
        ModificationContext::setCurrent(&context);
        try {
            result = m_function(context);
        } catch (...) {
            // Leave the tree as it was and no context behind.
            context.markFailed();
            ModificationContext::setCurrent(nullptr);
            throw;
        }
        if (result) {
            m_undoHistory = history;
            context.notifyListeners();
        } else {
            context.markFailed();
        }
        ModificationContext::setCurrent(nullptr);
    }
    return result;
}

std::shared_ptr<HistoryScratch> CommandDataModification::replay(std::shared_ptr<HistoryScratch>& from)
{
    auto into = std::make_shared<HistoryScratch>();
    {
        ModificationContext context(into, true);
        ModificationContext::setCurrent(&context);
        from->revertAll(context);
        // Clears the caller's member, as from is a reference: a journal is replayed once, and a
        // second undo() without a redo() between changes nothing.
        from.reset();
        // The context's delivery runs while it is still current.
    }
    ModificationContext::setCurrent(nullptr);
    return into;
}

bool CommandDataModification::undo()
{
    if (m_undoHistory)
        m_redoHistory = replay(m_undoHistory);
    return true;
}

bool CommandDataModification::redo()
{
    if (m_redoHistory)
        m_undoHistory = replay(m_redoHistory);
    return true;
}

bool CommandDataModification::canMergeWith(const QSharedPointer<Core::ICommand>& newer) const
{
    auto* other = dynamic_cast<const CommandDataModification*>(newer.data());
    // An undone command has given up its undo journal and so accepts no merge.
    return other && !m_mergeKey.isEmpty() && m_mergeKey == other->m_mergeKey && m_undoHistory;
}

bool CommandDataModification::mergeWith(const QSharedPointer<Core::ICommand>& newer)
{
    if (!canMergeWith(newer))
        return false;
    auto* other = static_cast<CommandDataModification*>(newer.data());
    if (!other->m_undoHistory)
        return false;
    return m_undoHistory->mergeFrom(*other->m_undoHistory);
}

} // namespace Zelk::Data
