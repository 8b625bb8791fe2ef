#include "core/progress/TerminalProgress.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/progress/ProgressHandler.h"
#include "core/progress/ProgressManager.h"
#include "core/progress/ProgressTaskFeed.h"
#include "core/progress/TerminalProgressDelegate.h"

#include <unistd.h>

namespace Zelk::Core {

namespace {

// Log lines start at the left edge of the terminal, not behind the progress line: one delegate
// erases the line before each message, another draws it again after it, so that it never stays
// away while the work goes on. Both run under the log's lock, with the console's writing between.
class DisplayAroundLog : public Log::AbstractDelegate
{
public:
    DisplayAroundLog(QSharedPointer<TerminalProgressDelegate> display, void (TerminalProgressDelegate::*call)())
        : display(std::move(display))
        , call(call)
    {
    }

    void message(int, const QString&, const QString&) override { (display.data()->*call)(); }

private:
    QSharedPointer<TerminalProgressDelegate> display;
    void (TerminalProgressDelegate::*call)();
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
    impl->eraseBeforeLog =
        QSharedPointer<Log::AbstractDelegate>(new DisplayAroundLog(impl->display, &TerminalProgressDelegate::clear));
    impl->redrawAfterLog =
        QSharedPointer<Log::AbstractDelegate>(new DisplayAroundLog(impl->display, &TerminalProgressDelegate::redraw));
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
