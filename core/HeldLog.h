#pragma once

#include <QList>
#include <QString>

namespace Zelk::Core::Log {

// Keeps what one thread logs instead of delivering it, so that work moved onto a thread of its
// own can log in the order the program would have logged it on its main thread.
class HeldLog
{
public:
    // While it lives, everything the constructing thread logs is kept by the held log.
    class Scope
    {
    public:
        explicit Scope(HeldLog& log);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HeldLog* m_previous;
    };

    // Logs the kept messages in their order on the calling thread and forgets them. Never
    // while a scope of this log is alive on another thread.
    void deliver();

    // The log's entry: keeps the message when a scope is alive on the calling thread.
    static bool keepOnThisThread(int level, const QString& channel, const QString& text);

private:
    struct Message
    {
        int level;
        QString channel;
        QString text;
    };

    QList<Message> m_messages;
};

} // namespace Zelk::Core::Log
