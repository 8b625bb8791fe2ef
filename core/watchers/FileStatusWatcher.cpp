/*
 * Keeps a snapshot of one file's status and reports what differs when a newer snapshot arrives. A
 * notification about the file or its folder makes startCheck read the disk on a pool thread; a
 * queued slot then swaps the snapshot and emits the differences. setFilePath instead reads the
 * disk in the calling thread and emits nothing. The pool task never touches the object, so the
 * snapshot has no lock.
 */
#include "core/watchers/FileStatusWatcher.h"

#include "core/cpus/ThreadSignalStack.h"
#include "core/watchers/FileSystemWatcher.h"
#include "core/threads/PoolTasks.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QSharedPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace Zelk::Core {

// Outside the anonymous namespace: the watcher's private part holds one.
struct FileStatusData
{
    // These defaults stand for an empty path. A missing file gives other values: not writable, an
    // invalid time and size 0, so -1 means that no file was looked up.
    bool exists = false;
    bool isWritable = true;
    QDateTime lastModified;
    qint64 size = -1;
};

using StatusPtr = QSharedPointer<FileStatusData>;

namespace {

// Runs on any thread: touches nothing but its own copies.
StatusPtr evalFileStatus(const QString& path)
{
    auto status = StatusPtr::create();
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        status->exists = info.exists();
        // The mode bits too (WriteUser is the current user's access): a root user may write to
        // a write-protected file, yet the file is read-only as its status tells it.
        status->isWritable = info.isWritable()
            && (info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
        status->lastModified = info.fileTime(QFileDevice::FileModificationTime);
        status->size = info.size();
    }
    return status;
}

} // namespace

// With only /a on disk, "/a/b/c.txt" gives /a/b/c.txt, /a/b, /a. A path that is itself a folder
// gives just that folder, and an empty path an empty list.
QStringList getPathChainToDirectory(const QString& path)
{
    QStringList chain;
    if (path.isEmpty())
        return chain;
    QString current = QFileInfo(path).absoluteFilePath();
    for (;;) {
        chain.append(current);
        const QFileInfo info(current);
        if (info.isDir())
            break;
        const QString parent = info.absolutePath();
        // A root is its own parent; without this test a root that does not exist would loop
        // forever.
        if (parent == current)
            break;
        current = parent;
    }
    return chain;
}

struct FileStatusWatcher::Private
{
    QString filePath;
    // Null until setFilePath first changes the path, and the getters then answer exists and
    // writable. Going back to an empty path stores a default record instead, for which exists() is
    // false.
    StatusPtr status;
    FileSystemWatcher watcher;
    // True while onEvalFileStatusFinished is applying a result and emitting its signals.
    bool handling = false;
};

FileStatusWatcher::FileStatusWatcher(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    connect(&d->watcher, &FileSystemWatcher::fileChanged, this, &FileStatusWatcher::onFileChanged);
    connect(&d->watcher, &FileSystemWatcher::directoryChanged, this, &FileStatusWatcher::onDirectoryChanged);
}

FileStatusWatcher::FileStatusWatcher(const QString& filePath, QObject* parent)
    : FileStatusWatcher(parent)
{
    setFilePath(filePath);
}

FileStatusWatcher::~FileStatusWatcher()
{
    delete d;
}

void FileStatusWatcher::setFilePath(const QString& path)
{
    if (path == d->filePath)
        return;
    // Must run before the assignment below, since it finds the watches to drop through the old
    // path.
    stopWatching();
    d->filePath = path;
    // Watching starts before the status is read, so a change that falls between the two steps is
    // still notified.
    watch();
    d->status = evalFileStatus(path);
}

const QString& FileStatusWatcher::getFilePath() const
{
    return d->filePath;
}

void FileStatusWatcher::setDelay(int milliseconds)
{
    d->watcher.setDelay(milliseconds);
}

bool FileStatusWatcher::exists() const
{
    return !d->status || d->status->exists;
}

bool FileStatusWatcher::isWritable() const
{
    return !d->status || d->status->isWritable;
}

QDateTime FileStatusWatcher::lastModified() const
{
    return d->status ? d->status->lastModified : QDateTime();
}

qint64 FileStatusWatcher::fileSize() const
{
    return d->status ? d->status->size : -1;
}

void FileStatusWatcher::stopWatching()
{
    if (d->filePath.isEmpty())
        return;
    d->watcher.removePath(d->filePath);
    d->watcher.removePath(QFileInfo(d->filePath).absolutePath());
}

// Adding is a no-op for a path the inner watcher still holds.
void FileStatusWatcher::watch()
{
    if (d->filePath.isEmpty())
        return;
    d->watcher.addPath(d->filePath);
    // The folder is watched too because a file that does not exist yet takes no watch of its own;
    // its creation shows up as a change of the folder.
    d->watcher.addPath(QFileInfo(d->filePath).absolutePath());
}

void FileStatusWatcher::onFileChanged(const QString&)
{
    startCheck();
    watch();
}

// Changes to sibling files also land here; the check then finds equal values and emits nothing.
void FileStatusWatcher::onDirectoryChanged(const QString&)
{
    startCheck();
    watch();
}

void FileStatusWatcher::startCheck()
{
    auto* futureWatcher = new QFutureWatcher<StatusPtr>(this);
    // The slot deletes its sender, so it is queued to run after the sender's own emission has
    // ended.
    connect(futureWatcher, &QFutureWatcherBase::finished, this, &FileStatusWatcher::onEvalFileStatusFinished,
            Qt::QueuedConnection);
    // The task holds only the promise and its own copy of the path.
    auto promise = std::make_shared<QPromise<StatusPtr>>();
    // Set after the connection above, so that a quick finish cannot be missed.
    futureWatcher->setFuture(promise->future());
    // QPromise can only be moved while the pool's callable must be copyable, hence the shared
    // pointer.
    programThreadPool()->start([promise, path = d->filePath] {
        holdThreadSignalStack();
        promise->start();
        promise->addResult(evalFileStatus(path));
        promise->finish();
    });
}

void FileStatusWatcher::onEvalFileStatusFinished()
{
    // A signal handler below that processes events must not apply a second result
    // in the middle of the first.
    if (d->handling)
        return;
    auto* futureWatcher = dynamic_cast<QFutureWatcher<StatusPtr>*>(sender());
    if (!futureWatcher)
        return;
    d->handling = true;
    // Does not block: the future has already finished.
    const StatusPtr status = futureWatcher->result();
    delete futureWatcher;

    const bool oldExists = exists();
    const bool oldWritable = isWritable();
    const QDateTime oldTime = lastModified();
    const qint64 oldSize = fileSize();
    // Replaced before the first signal, so receivers that call the getters see the new status. The
    // old and new values sit in locals, which a receiver calling setFilePath cannot alter.
    d->status = status;
    const bool newExists = exists();
    const bool newWritable = isWritable();
    const QDateTime newTime = lastModified();
    const qint64 newSize = fileSize();

    if (oldExists != newExists)
        emit existChanged(newExists);
    if (oldWritable != newWritable)
        emit isWritableChanged(newWritable);
    const bool timeChanged = oldTime != newTime;
    if (timeChanged)
        emit lastModifiedChanged();
    // Growth from 100 to 120 bytes emits fileSizeChanged(120) and one fileContentChanged, even
    // though the time changed too. A rewrite of equal length is caught by its time alone in the
    // branch below.
    if (oldSize != newSize) {
        emit fileSizeChanged(newSize);
        emit fileContentChanged();
    } else if (timeChanged) {
        emit fileContentChanged();
    }
    d->handling = false;
}

} // namespace Zelk::Core
