#include "core/watchers/FileSystemWatcherBackend.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

namespace Zelk::Core {

QtFileSystemWatcher::QtFileSystemWatcher(int engine)
{
    const QString name = engineObjectName(engine);
    if (!name.isEmpty())
        watcher.setObjectName(name);
    // Touches the watcher once, as every later call will; before the connections below
    // exist a call from another thread has no effect.
    addPath(QStringLiteral("."));
    removePath(QStringLiteral("."));
    connect(this, &QtFileSystemWatcher::signalAddPath, this, [this](const QString& path) { addNow(path); });
    connect(this, &QtFileSystemWatcher::signalRemovePath, this,
            [this](const QString& path) { watcher.removePath(path); });
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &AbstractFileSystemWatcher::fileChanged);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &AbstractFileSystemWatcher::directoryChanged);
}

QString QtFileSystemWatcher::engineObjectName(int engine)
{
    if (engine == 0)
        return QString();
    return QStringLiteral("_qt_autotest_force_engine_") +
           (engine == 2 ? QStringLiteral("poller") : QStringLiteral("native"));
}

bool QtFileSystemWatcher::onOtherThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() != application->thread();
}

void QtFileSystemWatcher::addPath(const QString& path)
{
    if (onOtherThread())
        emit signalAddPath(path);
    else
        addNow(path);
}

void QtFileSystemWatcher::addNow(const QString& path)
{
    // Qt refuses a missing path anyway, but warns on the console; the refusal is silent here.
    if (QFileInfo::exists(path))
        watcher.addPath(path);
}

void QtFileSystemWatcher::removePath(const QString& path)
{
    if (onOtherThread())
        emit signalRemovePath(path);
    else
        watcher.removePath(path);
}

QStringList QtFileSystemWatcher::files() const
{
    return watcher.files();
}

QStringList QtFileSystemWatcher::directories() const
{
    return watcher.directories();
}

} // namespace Zelk::Core
