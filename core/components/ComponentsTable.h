#pragma once
// The process-wide registry of service objects, looked up by their type.

#include <QList>
#include <QMutexLocker>
#include <QObject>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QWeakPointer>

#include <memory>
#include <vector>

namespace Zelk::Core {

// Process-wide registry of service objects. It owns what it holds; lookups find the
// earliest registered live object whose dynamic type is the asked one (a class or an
// interface that is not itself a QObject).
//
// The static forms (get, getAll, add with a holder) lock the registry; the table's own
// members do not, and their callers hold Holder::mutex.
class ComponentsTable
{
public:
    struct Holder;

    class ObjectList
    {
    public:
        void add(QSharedPointer<QObject> object);
        // Removes the first entry for the object; the counter moves even when none matched.
        void remove(const QSharedPointer<QObject>& object);
        void remove(const QObject* object);
        // Releases every entry, last registered first, each outside the mutex.
        void clear(QRecursiveMutex* mutex);

        const QList<QSharedPointer<QObject>>& registeredObjects() const { return m_registeredObjects; }
        int modificationCount() const { return m_modificationCount; }

    private:
        QList<QSharedPointer<QObject>> m_registeredObjects;
        int m_modificationCount = 0;
    };

    // Weak pointers to the registered objects of one type, rebuilt after every change.
    template <typename T>
    class TypeCache
    {
    public:
        explicit TypeCache(QSharedPointer<ObjectList> objectList)
            : m_objectList(std::move(objectList))
        {
        }

        void update()
        {
            if (m_seenModificationCount == m_objectList->modificationCount())
                return;
            m_seenModificationCount = m_objectList->modificationCount();
            rebuild();
        }

        void rebuild()
        {
            m_cachedObjects.clear();
            const QList<QSharedPointer<QObject>> snapshot = m_objectList->registeredObjects();
            for (const auto& entry : snapshot) {
                if (QSharedPointer<T> match = qSharedPointerDynamicCast<T>(entry))
                    m_cachedObjects.append(match.toWeakRef());
            }
        }

        QSharedPointer<T> first()
        {
            update();
            for (const auto& weak : m_cachedObjects) {
                if (QSharedPointer<T> strong = weak.toStrongRef())
                    return strong;
            }
            return {};
        }

        QList<QSharedPointer<T>> all()
        {
            update();
            QList<QSharedPointer<T>> result;
            for (const auto& weak : m_cachedObjects) {
                if (QSharedPointer<T> strong = weak.toStrongRef())
                    result.append(strong);
            }
            return result;
        }

    private:
        // Declared first, so destroyed last: the cached pointers go before the list reference.
        QSharedPointer<ObjectList> m_objectList;
        int m_seenModificationCount = 0;
        QList<QWeakPointer<T>> m_cachedObjects;
    };

    ComponentsTable();
    virtual ~ComponentsTable();
    ComponentsTable(const ComponentsTable&) = delete;
    ComponentsTable& operator=(const ComponentsTable&) = delete;

    // The process-wide holder, created on first use.
    static Holder* instance();

    // Locked lookups. The mutex is recursive, so callers that already hold it may use them.
    template <typename T>
    static QSharedPointer<T> get();
    template <typename T>
    static QList<QSharedPointer<T>> getAll();

    // Locked registration through a holder.
    template <typename T>
    static QSharedPointer<T> add(Holder* holder, T* object);

    // Table operations: the caller holds the holder's mutex.
    template <typename T>
    QSharedPointer<T> add(T* object)
    {
        QSharedPointer<T> owned(object);
        m_objectList->add(owned.template staticCast<QObject>());
        return owned;
    }

    template <typename T>
    void remove(const QSharedPointer<T>& object)
    {
        m_objectList->remove(object.template staticCast<QObject>());
    }

    template <typename T>
    QSharedPointer<T> getFirst()
    {
        return cacheFor<T>()->first();
    }

    // What getAll answers, without taking the lock.
    template <typename T>
    QList<QSharedPointer<T>> allOf()
    {
        return cacheFor<T>()->all();
    }

    template <typename T>
    QSharedPointer<TypeCache<T>> cacheFor()
    {
        static QWeakPointer<TypeCache<T>> s_cache;
        QSharedPointer<TypeCache<T>> cache = s_cache.toStrongRef();
        if (!cache) {
            cache = QSharedPointer<TypeCache<T>>::create(m_objectList);
            // The entry keeps a strong reference of the cache's own type.
            m_typeCaches.push_back(std::make_shared<QSharedPointer<TypeCache<T>>>(cache));
            s_cache = cache;
        }
        return cache;
    }

    // Empties the registry: components are destroyed last registered first, each with
    // the mutex free, so their destructors may still use the registry.
    void clear(QRecursiveMutex* mutex);

    const QSharedPointer<ObjectList>& objectList() const { return m_objectList; }

private:
    QSharedPointer<ObjectList> m_objectList;
    // Type-erased; each cache is released with its own type's deleter.
    std::vector<std::shared_ptr<void>> m_typeCaches;
};

struct ComponentsTable::Holder
{
    QRecursiveMutex mutex;
    ComponentsTable table;

    template <typename T>
    QSharedPointer<T> add(T* object)
    {
        QMutexLocker lock(&mutex);
        return table.add<T>(object);
    }

    template <typename T>
    void remove(const QSharedPointer<T>& object)
    {
        QMutexLocker lock(&mutex);
        table.remove<T>(object);
    }

    void clear() { table.clear(&mutex); }
};

template <typename T>
QSharedPointer<T> ComponentsTable::get()
{
    Holder* holder = instance();
    QMutexLocker lock(&holder->mutex);
    return holder->table.getFirst<T>();
}

template <typename T>
QList<QSharedPointer<T>> ComponentsTable::getAll()
{
    Holder* holder = instance();
    QMutexLocker lock(&holder->mutex);
    return holder->table.allOf<T>();
}

template <typename T>
QSharedPointer<T> ComponentsTable::add(Holder* holder, T* object)
{
    return holder->add<T>(object);
}

} // namespace Zelk::Core
