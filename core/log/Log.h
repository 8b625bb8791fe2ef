#pragma once
// The process-wide log: levels, per-file channels, delegates that receive every message.

#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

#include <memory>

class QMessageLogContext;

namespace Zelk::Core {
class Msg;
}

namespace Zelk::Core::Log {

// Levels are plain ints; any other value passes through unchanged. Debug is for what only a
// developer reads (a run's teardown): the console prints it when asked to (main.cpp).
enum Level : int {
    Debug = -1,
    Info = 0,
    Warning = 1,
    Error = 2,
};

// Ends one line of a message of several and starts the next (U+2028, the line separator): the
// console prints each further line as an indented continuation line, while a "\n" inside
// outside text (a name) stays escaped on its line.
inline constexpr char16_t LineBreak = u'\u2028';

// The text with each "\n" made a LineBreak: for the program's own multi-line texts, before
// any outside text is put into them.
QString ownLines(QString text);

// One static channel per source file that logs; names are free text and may repeat. A channel
// keeps the name's UTF-8 bytes as given (a literal, alive as long as the channel) and makes its
// text at each message: the program's channels are then made by the compiler, and none costs
// the start of a run or its end.
class ChannelLogger
{
public:
    explicit constexpr ChannelLogger(const char* name)
        : m_name(name)
    {
    }

    QString name() const { return QString::fromUtf8(m_name); }

    void error(const QString& text) const;
    void warning(const QString& text) const;
    void info(const QString& text) const;
    void debug(const QString& text) const;
    void log(int level, const QString& text) const;

private:
    const char* m_name;
};

// A channel bound to a level, callable with the text.
struct LeveledChannel
{
    const ChannelLogger* channel = nullptr;
    int level = Info;

    void operator()(const QString& text) const;
};

// A sink of the log. Delegates may be called from any thread, never concurrently.
class AbstractDelegate
{
public:
    virtual ~AbstractDelegate() = default;
    virtual void message(int level, const QString& channel, const QString& text) = 0;
};

// The process-wide log. Every logging call ends in log(); messages logged while a
// delivery runs on this thread are queued and delivered after the current one.
class LogMgr
{
public:
    struct Impl;

    static LogMgr& instance();

    static void log(int level, const QString& channel, const QString& text);
    // Logs "<file>(<line>): <text>" on the channel "Default".
    static void logWithLocation(int level, const QString& text, const char* file, int line);
    static void logWithLocation(int level, const char* text, const char* file, int line);

    // Delivered after the delegates added before it.
    static void addDelegate(const QSharedPointer<AbstractDelegate>& delegate);
    // Delivered before every delegate added so far.
    static void addFirstDelegate(const QSharedPointer<AbstractDelegate>& delegate);
    // Removes every entry that points to the delegate.
    static void removeDelegate(const QSharedPointer<AbstractDelegate>& delegate);

    // Routes Qt's own messages into the log (the previous handler is not chained).
    static void init();
    // Bit n forwards Qt messages of type n; the default 30 drops debug messages.
    static void setQtMessageMask(int mask);
    static void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    ~LogMgr();
    LogMgr(const LogMgr&) = delete;
    LogMgr& operator=(const LogMgr&) = delete;

private:
    LogMgr();
    static void insertDelegate(const QSharedPointer<AbstractDelegate>& delegate, bool first);

    std::unique_ptr<Impl> m_impl;
};

// Adds a delegate for the guard's lifetime. Subclasses build their own collecting delegate.
class ScopedPushLogDelegate
{
public:
    explicit ScopedPushLogDelegate(QSharedPointer<AbstractDelegate> delegate);
    virtual ~ScopedPushLogDelegate();

    ScopedPushLogDelegate(const ScopedPushLogDelegate&) = delete;
    ScopedPushLogDelegate& operator=(const ScopedPushLogDelegate&) = delete;

    const QSharedPointer<AbstractDelegate>& delegate() const { return m_delegate; }

private:
    QSharedPointer<AbstractDelegate> m_delegate;
};

// Logs every non-empty text of the tree, depth first: type 3 as a warning, type 4 at
// errorLevel (a warning unless the tree's error is the last word of the run), others as info.
void logMessageTree(const ChannelLogger& channel, const Msg& message, int errorLevel = Warning);

} // namespace Zelk::Core::Log
