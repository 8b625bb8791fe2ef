#include "core/TerminalProgress.h"

#include "core/ComponentsTable.h"
#include "core/Log.h"
#include "core/ProgressHandler.h"
#include "core/ProgressManager.h"
#include "core/ProgressTaskFeed.h"
#include "core/TerminalProgressDelegate.h"

#include <unistd.h>

namespace Zelk::Core {

namespace {

// Log lines start at the left edge of the terminal, not behind the progress line: the line is
// erased before each message and drawn again after it, so that it never stays away while the
// work goes on. Both run under the log's lock, with the console's writing between them.
class EraseBeforeLog : public Log::AbstractDelegate
{
public:
    explicit EraseBeforeLog(QSharedPointer<TerminalProgressDelegate> display)
        : display(std::move(display))
    {
    }

    void message(int, const QString&, const QString&) override { display->clear(); }

private:
    QSharedPointer<TerminalProgressDelegate> display;
};

class RedrawAfterLog : public Log::AbstractDelegate
{
public:
    explicit RedrawAfterLog(QSharedPointer<TerminalProgressDelegate> display)
        : display(std::move(display))
    {
    }

    void message(int, const QString&, const QString&) override { display->redraw(); }

private:
    QSharedPointer<TerminalProgressDelegate> display;
};

} // namespace

struct TerminalProgress::Impl
{
    QSharedPointer<TerminalProgressDelegate> display;
    QSharedPointer<ProgressHandler> handler;
    std::unique_ptr<ProgressTaskFeed> feed;
    QSharedPointer<Log::AbstractDelegate> eraseBeforeLog;
    QSharedPointer<Log::AbstractDelegate> redrawAfterLog;
};

TerminalProgress::TerminalProgress(int fd, std::chrono::milliseconds interval)
{
    if (::isatty(fd) != 1)
        return;
    impl = std::make_unique<Impl>();
    impl->display = QSharedPointer<TerminalProgressDelegate>::create(fd, interval);
    impl->handler = ComponentsTable::instance()->add(new ProgressHandler);
    impl->feed = std::make_unique<ProgressTaskFeed>(*impl->handler, *ProgressManager::instance());
    ProgressManager::instance()->setDisplayDelegate(impl->display);
    impl->eraseBeforeLog = QSharedPointer<Log::AbstractDelegate>(new EraseBeforeLog(impl->display));
    impl->redrawAfterLog = QSharedPointer<Log::AbstractDelegate>(new RedrawAfterLog(impl->display));
    Log::LogMgr::addFirstDelegate(impl->eraseBeforeLog);
    Log::LogMgr::addDelegate(impl->redrawAfterLog);
}

TerminalProgress::~TerminalProgress()
{
    if (!impl)
        return;
    Log::LogMgr::removeDelegate(impl->eraseBeforeLog);
    Log::LogMgr::removeDelegate(impl->redrawAfterLog);
    impl->feed.reset();
    ProgressManager::instance()->setDisplayDelegate(nullptr);
    ComponentsTable::instance()->remove(impl->handler);
    impl->display->clear();
}

} // namespace Zelk::Core
