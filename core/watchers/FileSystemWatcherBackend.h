#pragma once
// The operating-system side of file watching: the Qt back end and the one that places no watch.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Zelk::Core {

// The operating-system side of file watching, shared by every watcher of the process
// through FileSystemWatcherMgr.
class AbstractFileSystemWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void addPath(const QString& path) = 0;
    virtual void removePath(const QString& path) = 0;
    virtual QStringList files() const = 0;
    virtual QStringList directories() const = 0;

signals:
    void fileChanged(const QString& path);
    void directoryChanged(const QString& path);
};

// Back end over QFileSystemWatcher (inotify on Linux). Calls made on a thread other than
// the application's are queued to the back end's own thread, where the Qt watcher lives.
class QtFileSystemWatcher : public AbstractFileSystemWatcher
{
    Q_OBJECT

public:
    // 0: Qt picks its engine; 2: polling forced; any other value: native engine forced.
    explicit QtFileSystemWatcher(int engine);

    void addPath(const QString& path) override;
    void removePath(const QString& path) override;
    QStringList files() const override;
    QStringList directories() const override;

    // The object name that forces Qt's engine choice; empty for choice 0.
    static QString engineObjectName(int engine);
    const QFileSystemWatcher& qtWatcher() const { return watcher; }

signals:
    void signalAddPath(const QString& path);
    void signalRemovePath(const QString& path);

private:
    static bool onOtherThread();
    void addNow(const QString& path);

    QFileSystemWatcher watcher;
};

// A back end that takes every path and watches none: nothing is ever notified, and
// files() and directories() stay empty.
class UnarmedFileSystemWatcher : public AbstractFileSystemWatcher
{
    Q_OBJECT

public:
    using AbstractFileSystemWatcher::AbstractFileSystemWatcher;

    void addPath(const QString&) override {}
    void removePath(const QString&) override {}
    QStringList files() const override { return {}; }
    QStringList directories() const override { return {}; }
};

// The back end the manager creates: Qt chooses the engine.
class DefaultFileSystemWatcher : public QtFileSystemWatcher
{
    Q_OBJECT

public:
    DefaultFileSystemWatcher()
        : QtFileSystemWatcher(0)
    {
    }
};

} // namespace Zelk::Core
