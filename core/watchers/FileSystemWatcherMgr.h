#pragma once
// The process's one file-watching service: one back end shared through watch handles.

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>

namespace Zelk::Core {

class AbstractFileSystemWatcher;

// The process's one file-watching service: shares one back end among all watchers. A path
// stays watched while at least one handle for it is alive; every notification of the back
// end is forwarded, filtering is the watchers' business. A registry service, created on
// first use (FileSystemWatcherMgr::get).
class FileSystemWatcherMgr : public QObject
{
    Q_OBJECT

public:
    struct WatchHandle
    {
        std::atomic<FileSystemWatcherMgr*> manager;
        QString path;
    };
    using WatchHandlePtr = QSharedPointer<WatchHandle>;

    // System: the operating system's notifications. None: for a process that ends before a
    // change on disk could matter (a one-shot render); handles and tables work as usual, but
    // no watch is placed, so neither the watches nor their teardown at exit are paid (closing
    // inotify waits for the kernel to reap its marks, up to tens of milliseconds).
    enum class Watching { System, None };

    explicit FileSystemWatcherMgr(Watching watching = Watching::System);
    ~FileSystemWatcherMgr() override;

    // The registered manager, created and registered (watching through the system) when none is.
    static QSharedPointer<FileSystemWatcherMgr> get();

    // The path's handle, shared by every holder (never empty: one taken while the path's last
    // handle is released on another thread is a new one).
    [[nodiscard]] WatchHandlePtr addPath(const QString& path);
    // Forced removal: the table entry and the back-end watch go now, held handles stay valid.
    void removePath(const QString& path);
    QStringList files() const;
    QStringList directories() const;

    // The back end, for tests.
    AbstractFileSystemWatcher& backend() const;

signals:
    void directoryChanged(const QString& path);
    void fileChanged(const QString& path);

private:
    class Impl;
    Impl* d;
};

} // namespace Zelk::Core
