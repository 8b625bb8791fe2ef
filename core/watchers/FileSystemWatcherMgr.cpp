#include "core/watchers/FileSystemWatcherMgr.h"

#include "core/components/ComponentsTable.h"
#include "core/watchers/FileSystemWatcherBackend.h"
#include "core/urls/Url.h"

#include <QHash>
#include <QRecursiveMutex>
#include <QWeakPointer>

namespace Zelk::Core {

namespace {

QSharedPointer<AbstractFileSystemWatcher> makeBackend(FileSystemWatcherMgr::Watching watching)
{
    if (watching == FileSystemWatcherMgr::Watching::None)
        return QSharedPointer<UnarmedFileSystemWatcher>::create();
    return QSharedPointer<DefaultFileSystemWatcher>::create();
}

} // namespace

class FileSystemWatcherMgr::Impl : public QObject
{
public:
    Impl(FileSystemWatcherMgr* manager, Watching watching)
        : manager(manager)
        , backend(makeBackend(watching))
    {
        connect(backend.data(), &AbstractFileSystemWatcher::fileChanged, this, &Impl::onFileChanged);
        connect(backend.data(), &AbstractFileSystemWatcher::directoryChanged, this, &Impl::onDirectoryChanged);
    }

    ~Impl() override
    {
        QMutexLocker lock(&mutex);
        // Handles outliving the manager free themselves without touching it.
        for (const auto& weak : std::as_const(table)) {
            if (WatchHandlePtr handle = weak.toStrongRef())
                handle->manager.store(nullptr, std::memory_order_release);
        }
    }

    WatchHandlePtr addPath(const QString& path)
    {
        QMutexLocker lock(&mutex);
        // A handle being released on another thread leaves its entry to the new one.
        if (const auto found = table.constFind(path); found != table.constEnd())
            if (WatchHandlePtr held = found->toStrongRef())
                return held;
        backend->addPath(path);
        WatchHandlePtr handle(new WatchHandle{{manager}, path}, &Impl::releaseHandle);
        table.insert(path, handle.toWeakRef());
        return handle;
    }

    void removePath(const QString& path)
    {
        QMutexLocker lock(&mutex);
        table.remove(path);
        backend->removePath(path);
    }

    static void releaseHandle(WatchHandle* handle)
    {
        if (FileSystemWatcherMgr* owner = handle->manager.load(std::memory_order_acquire)) {
            Impl* impl = owner->d;
            QMutexLocker lock(&impl->mutex);
            // A new handle of the path, taken while this one went, keeps the watch.
            if (const auto found = impl->table.find(handle->path); found != impl->table.end() && found->isNull()) {
                impl->table.erase(found);
                impl->backend->removePath(handle->path);
            }
        }
        delete handle;
    }

    // A file replaced on disk drops out of the back end; arm it again.
    void onFileChanged(const QString& path)
    {
        {
            QMutexLocker lock(&mutex);
            if (!backend->files().contains(path))
                backend->addPath(path);
        }
        emit manager->fileChanged(path);
    }

    // Arms again the directory and every table path inside it that the back end lost or
    // never took (a file created after it was asked for).
    void onDirectoryChanged(const QString& dir)
    {
        {
            QMutexLocker lock(&mutex);
            const QStringList directories = backend->directories();
            const QStringList files = backend->files();
            if (!directories.contains(dir))
                backend->addPath(dir);
            const QString folder = Url::upperCaseDriveLetter(dir);
            QStringList inside;
            for (auto it = table.constBegin(); it != table.constEnd(); ++it)
                if (Url::isSubPathOf(Url::upperCaseDriveLetter(it.key()), folder))
                    inside.append(it.key());
            for (const QString& path : std::as_const(inside))
                if (!directories.contains(path) && !files.contains(path))
                    backend->addPath(path);
        }
        emit manager->directoryChanged(dir);
    }

    FileSystemWatcherMgr* manager;
    QRecursiveMutex mutex;
    QSharedPointer<AbstractFileSystemWatcher> backend;
    QHash<QString, QWeakPointer<WatchHandle>> table;
};

FileSystemWatcherMgr::FileSystemWatcherMgr(Watching watching)
    : d(new Impl(this, watching))
{
}

FileSystemWatcherMgr::~FileSystemWatcherMgr()
{
    delete d;
}

QSharedPointer<FileSystemWatcherMgr> FileSystemWatcherMgr::get()
{
    // Lookup and registration are one step, so two first users cannot make two managers.
    ComponentsTable::Holder* holder = ComponentsTable::instance();
    QMutexLocker lock(&holder->mutex);
    if (QSharedPointer<FileSystemWatcherMgr> existing = holder->table.getFirst<FileSystemWatcherMgr>())
        return existing;
    return holder->table.add(new FileSystemWatcherMgr);
}

FileSystemWatcherMgr::WatchHandlePtr FileSystemWatcherMgr::addPath(const QString& path)
{
    return d->addPath(path);
}

void FileSystemWatcherMgr::removePath(const QString& path)
{
    d->removePath(path);
}

QStringList FileSystemWatcherMgr::files() const
{
    return d->backend->files();
}

QStringList FileSystemWatcherMgr::directories() const
{
    return d->backend->directories();
}

AbstractFileSystemWatcher& FileSystemWatcherMgr::backend() const
{
    return *d->backend;
}

} // namespace Zelk::Core
