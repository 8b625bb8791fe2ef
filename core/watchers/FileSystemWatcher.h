#pragma once
// Watches a set of paths through the shared watching service, bursts optionally coalesced.

#include "core/watchers/FileSystemWatcherMgr.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Zelk::Core {

// Watches a set of paths through the shared manager and re-emits only the notifications
// about them. With a delay, bursts are coalesced per path and per kind: the signal goes
// out once the path has been quiet for the whole delay.
class FileSystemWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FileSystemWatcher(QObject* parent = nullptr);
    ~FileSystemWatcher() override;

    // Watches the path from now on (one that is not there is kept, but no system watch takes
    // it); nothing can fail: the manager hands out a handle for every path.
    void addPath(const QString& path);
    void addPaths(const QStringList& paths);
    void removePath(const QString& path);
    void removePaths(const QStringList& paths);
    QStringList paths() const;
    // Milliseconds; 0 emits at once. Timers already running keep their interval.
    void setDelay(int milliseconds);
    int delay() const;

signals:
    void directoryChanged(const QString& path);
    void fileChanged(const QString& path);

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void onFileChanged(const QString& filePath);
    void onDirectoryChanged(const QString& directoryPath);

private:
    struct WatchedPath
    {
        FileSystemWatcherMgr::WatchHandlePtr handle;
        int fileTimerId = 0;
        int directoryTimerId = 0;
    };
    struct Private;

    void connectToManager();
    void notify(const QString& path, bool fileKind);

    Private* d;
};

} // namespace Zelk::Core
