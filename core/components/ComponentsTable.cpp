#include "core/components/ComponentsTable.h"

namespace Zelk::Core {

void ComponentsTable::ObjectList::add(QSharedPointer<QObject> object)
{
    m_registeredObjects.append(std::move(object));
    ++m_modificationCount;
}

void ComponentsTable::ObjectList::remove(const QSharedPointer<QObject>& object)
{
    remove(object.data());
}

void ComponentsTable::ObjectList::remove(const QObject* object)
{
    for (auto it = m_registeredObjects.begin(); it != m_registeredObjects.end(); ++it) {
        if (it->data() == object) {
            m_registeredObjects.erase(it);
            break;
        }
    }
    ++m_modificationCount;
}

void ComponentsTable::ObjectList::clear(QRecursiveMutex* mutex)
{
    while (!m_registeredObjects.isEmpty()) {
        QSharedPointer<QObject> last;
        {
            QMutexLocker lock(mutex);
            if (m_registeredObjects.isEmpty())
                break;
            last = m_registeredObjects.takeLast();
            ++m_modificationCount;
        }
        // The component's destructor runs here, with the mutex free.
        last.reset();
    }
}

ComponentsTable::ComponentsTable()
    : m_objectList(QSharedPointer<ObjectList>::create())
{
}

ComponentsTable::~ComponentsTable()
{
    m_typeCaches.clear();
    m_objectList.reset();
}

ComponentsTable::Holder* ComponentsTable::instance()
{
    static Holder holder;
    return &holder;
}

void ComponentsTable::clear(QRecursiveMutex* mutex)
{
    m_objectList->clear(mutex);
    QMutexLocker lock(mutex);
    m_typeCaches.clear();
}

} // namespace Zelk::Core
