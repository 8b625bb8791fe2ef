/*
 * Redirects a thread's log messages into a HeldLog through a thread-local pointer that scopes set
 * and restore.
 */
#include "core/HeldLog.h"

#include "core/Log.h"

#include <utility>

namespace Zelk::Core::Log {

namespace {

// The held log of this thread's innermost live scope, if any.
thread_local HeldLog* t_heldLog = nullptr;

} // namespace

// Scopes nest: each remembers the one before it, so they must end in reverse order on the thread
// that made them.
HeldLog::Scope::Scope(HeldLog& log)
    : m_previous(t_heldLog)
{
    t_heldLog = &log;
}

HeldLog::Scope::~Scope()
{
    t_heldLog = m_previous;
}

void HeldLog::deliver()
{
    // Emptied first, so messages kept during delivery do not change the list being walked.
    const QList<Message> messages = std::exchange(m_messages, {});
    for (const Message& message : messages)
        LogMgr::log(message.level, message.channel, message.text);
}

bool HeldLog::keepOnThisThread(int level, const QString& channel, const QString& text)
{
    if (!t_heldLog)
        return false;
    t_heldLog->m_messages.append(Message{level, channel, text});
    return true;
}

} // namespace Zelk::Core::Log
