/*
 * Takes messages from channels, from static calls and from Qt, and hands each to the registered
 * delegates in turn. The paths meet in LogMgr::log, which drops the message after teardown, leaves
 * it to a HeldLog if the thread has one, or passes it to Impl::log. There one recursive mutex
 * guards the queue and the delegate list, so that delegates run one at a time. LogMgr::init() must
 * run before Qt's own messages arrive here.
 */
#include "core/log/Log.h"

#include "core/log/HeldLog.h"
#include "core/messages/Msg.h"

#include <QList>
#include <QMutexLocker>
#include <QRecursiveMutex>

#include <atomic>

namespace Zelk::Core::Log {

namespace {

// Set when the log is torn down at exit: later logging calls (from other statics'
// destructors) are dropped instead of reaching freed state.
std::atomic<bool> s_logGone{false};
std::atomic<bool> s_redirectGone{false};

const QString& defaultChannelName()
{
    static const QString name = QStringLiteral("Default");
    return name;
}

// Gives "a.cpp(12): text". Joined piece by piece, so a "%1" in the text is not taken for a
// placeholder.
QString locatedText(const QString& file, int line, const QString& text)
{
    return file + QLatin1Char('(') + QString::number(line) + QStringLiteral("): ") + text;
}

} // namespace

struct Message
{
    int level;
    QString channel;
    QString text;
};

struct LogMgr::Impl
{
    // Held while delegates run, and recursive because a delegate may log, add or remove delegates
    // on the same thread.
    QRecursiveMutex mutex;
    QList<QSharedPointer<AbstractDelegate>> delegates;
    int dispatching = 0;
    QString defaultChannel = defaultChannelName();
    QList<Message> pending;

    void log(int level, const QString& channel, const QString& text);
};

// Queues first, then delivers unless a delivery is running. If the first of two delegates logs "y"
// while it receives "x", "y" waits in pending: the second delegate still gets "x" before either
// gets "y".
void LogMgr::Impl::log(int level, const QString& channel, const QString& text)
{
    QMutexLocker lock(&mutex);
    pending.append(Message{level, channel, text});
    if (dispatching)
        return; // a delegate logged: the running loop further up this stack delivers it

    dispatching = 1;
    // Cleared on every way out, also when a delegate throws.
    struct ClearFlag
    {
        // Destroyed before the lock is released, so no other thread sees the flag still set. After
        // a throw, the messages left in pending go out first at the next log call.
        int& flag;
        ~ClearFlag() { flag = 0; }
    } clearFlag{dispatching};

    while (!pending.isEmpty()) {
        const Message message = pending.takeFirst();
        // A delegate may add or remove delegates while it runs: walk a copy.
        const QList<QSharedPointer<AbstractDelegate>> targets = delegates;
        for (const auto& delegate : targets)
            delegate->message(message.level, message.channel, message.text);
    }
}

// Forwards Qt's messages into the log on the channel "Default".
class QtMessageRedirect
{
public:
    static QtMessageRedirect& instance()
    {
        static QtMessageRedirect redirect;
        return redirect;
    }

    ~QtMessageRedirect()
    {
        // Set before the handler is removed, so a Qt message arriving in between is dropped by
        // handleQtMessage.
        s_redirectGone = true;
        qInstallMessageHandler(nullptr);
    }

    void setMask(int mask)
    {
        QMutexLocker lock(&m_mutex);
        m_mask = mask;
    }

    void forward(QtMsgType type, const QString& text)
    {
        // The bit is 1 shifted by Qt's type number, and the mask 30 = 2 + 4 + 8 + 16 lets all but
        // debug through. Qt's debug messages become Info, not Debug, so once bit 1 is set the
        // console prints them even without showsDebug.
        int bit = 1;
        int level = Info;
        switch (type) {
        case QtDebugMsg: bit = 1; level = Info; break;
        case QtWarningMsg: bit = 2; level = Warning; break;
        case QtCriticalMsg: bit = 4; level = Error; break;
        case QtFatalMsg: bit = 8; level = Error; break;
        case QtInfoMsg: bit = 16; level = Info; break;
        }
        {
            QMutexLocker lock(&m_mutex);
            if (!(m_mask & bit))
                return;
        }
        // Logged after the lock is released: a delegate that makes Qt warn while the log's
        // own lock is held would otherwise take the two locks in the opposite order.
        m_channel.log(level, text);
    }

private:
    QtMessageRedirect() = default;

    QRecursiveMutex m_mutex;
    ChannelLogger m_channel{"Default"};
    int m_mask = 30;
};

QString ownLines(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar(LineBreak));
}

void ChannelLogger::error(const QString& text) const { log(Error, text); }
void ChannelLogger::warning(const QString& text) const { log(Warning, text); }
void ChannelLogger::info(const QString& text) const { log(Info, text); }
void ChannelLogger::debug(const QString& text) const
{
    log(Debug, text);
}

void ChannelLogger::log(int level, const QString& text) const
{
    LogMgr::log(level, name(), text);
}

void LeveledChannel::operator()(const QString& text) const
{
    // An unbound LeveledChannel swallows the text.
    if (channel)
        channel->log(level, text);
}

LogMgr::LogMgr()
    : m_impl(std::make_unique<Impl>())
{
}

LogMgr::~LogMgr()
{
    // Runs before m_impl is destroyed, as members go after the destructor's body.
    s_logGone = true;
}

LogMgr& LogMgr::instance()
{
    static LogMgr mgr;
    return mgr;
}

void LogMgr::log(int level, const QString& channel, const QString& text)
{
    if (s_logGone)
        return;
    // A thread whose log is held keeps its messages for later delivery.
    if (HeldLog::keepOnThisThread(level, channel, text))
        return;
    instance().m_impl->log(level, channel, text);
}

void LogMgr::logWithLocation(int level, const QString& text, const char* file, int line)
{
    // Checked here as well as in log(), because the default channel is read from the instance
    // before log() is entered.
    if (s_logGone)
        return;
    log(level, instance().m_impl->defaultChannel, locatedText(QString::fromUtf8(file), line, text));
}

void LogMgr::logWithLocation(int level, const char* text, const char* file, int line)
{
    logWithLocation(level, QString::fromUtf8(text), file, line);
}

void LogMgr::addDelegate(const QSharedPointer<AbstractDelegate>& delegate)
{
    insertDelegate(delegate, false);
}

void LogMgr::addFirstDelegate(const QSharedPointer<AbstractDelegate>& delegate)
{
    insertDelegate(delegate, true);
}

// Called from a delegate, this takes effect with the next message, since the running one walks a
// copy of the list. Another thread waits until the delivery is over.
void LogMgr::insertDelegate(const QSharedPointer<AbstractDelegate>& delegate, bool first)
{
    if (s_logGone)
        return;
    Impl& impl = *instance().m_impl;
    QMutexLocker lock(&impl.mutex);
    impl.delegates.insert(first ? 0 : impl.delegates.size(), delegate);
}

void LogMgr::removeDelegate(const QSharedPointer<AbstractDelegate>& delegate)
{
    if (s_logGone)
        return;
    Impl& impl = *instance().m_impl;
    QMutexLocker lock(&impl.mutex);
    impl.delegates.removeAll(delegate);
}

void LogMgr::init()
{
    // The log is created before the redirect: statics are destroyed in reverse order, so Qt's
    // messages are unhooked while the log still exists.
    instance();
    QtMessageRedirect::instance();
    qInstallMessageHandler(&LogMgr::handleQtMessage);
}

void LogMgr::setQtMessageMask(int mask)
{
    QtMessageRedirect::instance().setMask(mask);
}

void LogMgr::handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (s_redirectGone)
        return;
    // Qt may pass no file, as release builds do by default; the text then starts with "(0): ".
    const QString text = locatedText(QString::fromLatin1(context.file), context.line, message);
    QtMessageRedirect::instance().forward(type, text);
}

ScopedPushLogDelegate::ScopedPushLogDelegate(QSharedPointer<AbstractDelegate> delegate)
    : m_delegate(std::move(delegate))
{
    LogMgr::addDelegate(m_delegate);
}

ScopedPushLogDelegate::~ScopedPushLogDelegate()
{
    LogMgr::removeDelegate(m_delegate);
}

// A parent is logged before its children. One with an empty text is skipped but its children are
// still visited, and null children are passed over.
void logMessageTree(const ChannelLogger& channel, const Msg& message, int errorLevel)
{
    if (!message.text.isEmpty())
        channel.log(message.type >= Msg::Error ? errorLevel : message.type >= Msg::Warning ? Warning : Info, message.text);
    for (const auto& child : message.children) {
        if (child)
            logMessageTree(channel, *child, errorLevel);
    }
}

} // namespace Zelk::Core::Log
