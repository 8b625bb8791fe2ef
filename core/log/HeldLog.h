#pragma once
// Keeps what one thread logs, to deliver it later in the order the main thread would have.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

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

    HeldLog();
    ~HeldLog();
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    // Logs the kept messages not delivered yet, in their order, on the calling thread. Never
    // while a scope of this log is alive on another thread.
    void deliver();

    // Writes the kept messages not delivered yet to the file descriptor, one console line each
    // (as LogToConsoleDelegate prints them), for a process that is about to die with them.
    // Neither allocates nor locks, so a signal handler may call it while the holding thread
    // still logs.
    void writeUndelivered(int fileDescriptor) const noexcept;

    // The log's entry: keeps the message when a scope is alive on the calling thread.
    static bool keepOnThisThread(int level, const QString& channel, const QString& text);

private:
    struct Message
    {
        int level;
        QString channel;
        QString text;
        // Rendered when kept: nothing may be converted once the process is dying.
        QByteArray consoleLine;
        std::atomic<Message*> next{nullptr};
    };

    void keep(int level, const QString& channel, const QString& text);

    // Owns every message until the log goes, so that a reader of the chain never meets a
    // freed one. Touched by the holding thread and by deliver() only.
    std::vector<std::unique_ptr<Message>> m_messages;
    // The chain of messages from the first one not delivered; published whole before linked.
    std::atomic<Message*> m_undelivered{nullptr};
};

} // namespace Zelk::Core::Log
