/*
 * Diverts a thread's log messages into a chain that is later logged normally or, in a dying
 * process, written out raw. A Scope points the thread at its log, LogMgr::log offers each message
 * to keepOnThisThread(), and keep() appends it. The atomic links let writeUndelivered() walk the
 * chain while keep() runs.
 */
#include "core/log/HeldLog.h"

#include "core/log/Log.h"
#include "core/log/LogToConsoleDelegate.h"

#include <cerrno>

#include <unistd.h>

namespace Zelk::Core::Log {

namespace {

// The held log of this thread's innermost live scope, if any.
thread_local HeldLog* t_heldLog = nullptr;

// write() until everything is out or the descriptor refuses.
void writeAll(int fileDescriptor, const char* bytes, qsizetype size) noexcept
{
    while (size > 0) {
        const ssize_t written = ::write(fileDescriptor, bytes, static_cast<size_t>(size));
        // A signal may interrupt the write before any byte is out; that is retried, other failures
        // end the loop.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        size -= written;
    }
}

} // namespace

HeldLog::Scope::Scope(HeldLog& log)
    : m_previous(t_heldLog)
{
    t_heldLog = &log;
}

// Scopes nest: the inner log takes the messages until its scope ends, then the outer one resumes.
HeldLog::Scope::~Scope()
{
    t_heldLog = m_previous;
}

HeldLog::HeldLog() = default;

HeldLog::~HeldLog() = default;

void HeldLog::keep(int level, const QString& channel, const QString& text)
{
    auto message = std::make_unique<Message>();
    message->level = level;
    message->channel = channel;
    message->text = text;
    message->consoleLine = LogToConsoleDelegate::formatLine(level, channel, text).toUtf8();
    // The message is complete before a release store links it, so a reader that finds the pointer
    // sees its fields filled.
    Message* const kept = message.get();
    Message* const last = m_messages.empty() ? nullptr : m_messages.back().get();
    m_messages.push_back(std::move(message));
    if (last)
        last->next.store(kept, std::memory_order_release);
    // Everything before it was delivered: the chain starts again here.
    if (!m_undelivered.load(std::memory_order_acquire))
        m_undelivered.store(kept, std::memory_order_release);
}

// Needs a thread without a live scope of this log, or LogMgr::log would keep each message again
// and the loop would not end.
void HeldLog::deliver()
{
    for (Message* message = m_undelivered.load(std::memory_order_acquire); message;
         message = m_undelivered.load(std::memory_order_acquire)) {
        LogMgr::log(message->level, message->channel, message->text);
        // Moved on only after logging, so a crash in a delegate still leaves this message to
        // writeUndelivered().
        m_undelivered.store(message->next.load(std::memory_order_acquire), std::memory_order_release);
    }
}

void HeldLog::writeUndelivered(int fileDescriptor) const noexcept
{
    for (const Message* message = m_undelivered.load(std::memory_order_acquire); message;
         message = message->next.load(std::memory_order_acquire))
        writeAll(fileDescriptor, message->consoleLine.constData(), message->consoleLine.size());
}

bool HeldLog::keepOnThisThread(int level, const QString& channel, const QString& text)
{
    if (!t_heldLog)
        return false;
    t_heldLog->keep(level, channel, text);
    return true;
}

} // namespace Zelk::Core::Log
