#include "core/FileStatusWatcher.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

namespace Zelk::Core {

FileStatusWatcher::FileStatusWatcher(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_watcher(this)
{
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileStatusWatcher::startEvaluation);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileStatusWatcher::startEvaluation);
    setFilePath(filePath);
}

FileStatusWatcher::~FileStatusWatcher() = default;

void FileStatusWatcher::setFilePath(const QString& filePath)
{
    if (filePath == m_filePath && (m_status || filePath.isEmpty()))
        return;
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_filePath = filePath;
    m_status.reset();
    if (filePath.isEmpty())
        return;
    const QFileInfo info(filePath);
    if (info.exists())
        m_watcher.addPath(info.absoluteFilePath());
    if (info.absoluteDir().exists())
        m_watcher.addPath(info.absolutePath());
    m_status = evaluate(filePath);
}

bool FileStatusWatcher::isWritable() const
{
    return !m_status || m_status->writable;
}

FileStatusWatcher::Status FileStatusWatcher::evaluate(const QString& filePath)
{
    const QFileInfo info(filePath);
    Status status;
    status.exists = info.exists();
    status.writable = status.exists ? info.isWritable() : QFileInfo(info.absolutePath()).isWritable();
    if (status.exists) {
        status.lastModified = info.lastModified();
        status.size = info.size();
    }
    return status;
}

void FileStatusWatcher::startEvaluation()
{
    const QString filePath = m_filePath;
    if (filePath.isEmpty())
        return;
    // The task holds only the promise; the future watcher, a child of this object, brings
    // the result back to this thread and dies with the watcher.
    auto promise = std::make_shared<QPromise<Status>>();
    auto* futureWatcher = new QFutureWatcher<Status>(this);
    connect(futureWatcher, &QFutureWatcher<Status>::finished, this, [this, futureWatcher, filePath] {
        if (futureWatcher->future().resultCount() > 0)
            applyStatus(filePath, futureWatcher->future().result());
        futureWatcher->deleteLater();
    });
    futureWatcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, filePath] {
        promise->start();
        promise->addResult(evaluate(filePath));
        promise->finish();
    });
}

void FileStatusWatcher::applyStatus(const QString& filePath, const Status& status)
{
    if (filePath != m_filePath)
        return;
    const bool wasWritable = isWritable();
    const bool contentChanged =
        m_status && (m_status->size != status.size || m_status->lastModified != status.lastModified);
    m_status = status;
    // A file written by replacing it drops out of the watch; take it in again.
    const QString absolute = QFileInfo(filePath).absoluteFilePath();
    if (status.exists && !m_watcher.files().contains(absolute))
        m_watcher.addPath(absolute);
    if (wasWritable != status.writable)
        emit isWritableChanged(status.writable);
    if (contentChanged)
        emit fileContentChanged();
}

} // namespace Zelk::Core
