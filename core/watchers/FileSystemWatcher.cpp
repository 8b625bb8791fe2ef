/*
 * Narrows the shared manager's notifications, which cover the paths of every watcher, to the paths
 * held here. Each entry owns a manager handle, which keeps the system watch alive, and two timer
 * ids, one per kind of signal. A notification passes through notify, which either emits at once or
 * restarts the entry's timer; timerEvent then emits the delayed signal.
 */
#include "core/watchers/FileSystemWatcher.h"

#include <QCoreApplication>
#include <QTimerEvent>

namespace Zelk::Core {

struct FileSystemWatcher::Private
{
    QHash<QString, QSharedPointer<WatchedPath>> paths;
    int delay = 0;
};

FileSystemWatcher::FileSystemWatcher(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    // Notifications need the application's event loop; without one the paths are
    // registered but nothing is delivered.
    if (QCoreApplication::instance())
        connectToManager();
}

FileSystemWatcher::~FileSystemWatcher()
{
    // Releases the handles, and the manager drops each watch that no other watcher holds.
    delete d;
}

void FileSystemWatcher::connectToManager()
{
    const QSharedPointer<FileSystemWatcherMgr> manager = FileSystemWatcherMgr::get();
    connect(manager.data(), &FileSystemWatcherMgr::fileChanged, this, &FileSystemWatcher::onFileChanged);
    connect(manager.data(), &FileSystemWatcherMgr::directoryChanged, this, &FileSystemWatcher::onDirectoryChanged);
}

void FileSystemWatcher::addPath(const QString& path)
{
    // Asking for a second handle would gain nothing, and replacing the entry would lose the ids of
    // its running timers.
    if (d->paths.contains(path))
        return;
    auto watched = QSharedPointer<WatchedPath>::create();
    watched->handle = FileSystemWatcherMgr::get()->addPath(path);
    d->paths.insert(path, watched);
}

void FileSystemWatcher::addPaths(const QStringList& paths)
{
    for (const QString& path : paths)
        addPath(path);
}

void FileSystemWatcher::removePath(const QString& path)
{
    const auto found = d->paths.find(path);
    if (found == d->paths.end())
        return;
    // This copy keeps the entry alive past the erase, so its timer ids can still be read; the
    // handle goes when the function returns.
    const QSharedPointer<WatchedPath> watched = found.value();
    d->paths.erase(found);
    // A pending signal of the path must not go out any more.
    if (watched->fileTimerId)
        killTimer(watched->fileTimerId);
    if (watched->directoryTimerId)
        killTimer(watched->directoryTimerId);
}

void FileSystemWatcher::removePaths(const QStringList& paths)
{
    for (const QString& path : paths)
        removePath(path);
}

QStringList FileSystemWatcher::paths() const
{
    return d->paths.keys();
}

void FileSystemWatcher::setDelay(int milliseconds)
{
    d->delay = milliseconds;
}

int FileSystemWatcher::delay() const
{
    return d->delay;
}

void FileSystemWatcher::onFileChanged(const QString& filePath)
{
    notify(filePath, true);
}

void FileSystemWatcher::onDirectoryChanged(const QString& directoryPath)
{
    notify(directoryPath, false);
}

void FileSystemWatcher::notify(const QString& path, bool fileKind)
{
    // The manager reports paths that other watchers asked for as well; those end here.
    const auto found = d->paths.constFind(path);
    if (found == d->paths.constEnd())
        return;
    if (d->delay != 0) {
        // A reference into the shared entry, so the assignments below are stored there.
        int& timerId = fileKind ? found.value()->fileTimerId : found.value()->directoryTimerId;
        // Each notification starts the wait anew: with a delay of 200 ms and notifications at 0,
        // 150 and 300 ms, one signal goes out at about 500 ms.
        if (timerId != 0) {
            killTimer(timerId);
            timerId = 0;
        }
        // A negative delay starts no timer and falls through to the immediate signal.
        if (d->delay > 0)
            timerId = startTimer(d->delay, Qt::CoarseTimer);
        if (timerId != 0)
            return;
    }
    if (fileKind)
        emit fileChanged(path);
    else
        emit directoryChanged(path);
}

void FileSystemWatcher::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    for (auto it = d->paths.constBegin(); it != d->paths.constEnd(); ++it) {
        if (it.value()->fileTimerId == id) {
            // Qt timers repeat until killed. The id is also cleared, so that notify does not later
            // kill a timer that was given the same number.
            killTimer(id);
            it.value()->fileTimerId = 0;
            const QString path = it.key(); // a receiver may remove the entry
            emit fileChanged(path);
            // The iterator may be invalid after the signal, so the loop must not go on.
            return;
        }
    }
    for (auto it = d->paths.constBegin(); it != d->paths.constEnd(); ++it) {
        if (it.value()->directoryTimerId == id) {
            killTimer(id);
            it.value()->directoryTimerId = 0;
            const QString path = it.key();
            emit directoryChanged(path);
            return;
        }
    }
}

} // namespace Zelk::Core
