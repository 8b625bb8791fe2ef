/*
 * Answers uid questions by asking the registered data components in turn and taking the first
 * usable answer. sGetDictionary attaches a dictionary to the package on first demand; its lookups
 * by uid go element by element through the package content, while getBoxUid asks the components
 * about the box directly.
 */
#include "control/qlm/packages/PackageUidsDictionary.h"

#include "core/components/ComponentsTable.h"
#include "package/content/components/QLMDataComponent.h"
#include "control/qlm/packages/PackagesListManager.h"

#include <QMutexLocker>

namespace Zelk::QLMDataControl {

using QLMData::Content::Package;

QList<QSharedPointer<DataComponent>> getDataComponents()
{
    auto* holder = Core::ComponentsTable::instance();
    {
        // One lock spans the check and the add, so two threads cannot both find no component and
        // register two.
        QMutexLocker lock(&holder->mutex);
        if (!holder->table.getFirst<QLMDataComponent>()) {
            const QSharedPointer<PackagesListManager> manager = holder->table.getFirst<PackagesListManager>();
            holder->table.add(new QLMDataComponent(manager));
        }
    }
    return Core::ComponentsTable::getAll<DataComponent>();
}

PackageUidsDictionary::PackageUidsDictionary(Package* package)
    : m_package(package)
{
}

PackageUidsDictionary* PackageUidsDictionary::sGetDictionary(const Data::DataPointerBox<Data::BaseObject>& box)
{
    Package* package = box ? Data::findAncestor<Package>(box.get()) : nullptr;
    if (!package)
        return nullptr;
    const void* kind = Data::listenerKey<PackageUidsDictionary>();
    // No listener gives a null pointer, which the cast passes on, and a new dictionary is made
    // below.
    if (auto* found = dynamic_cast<PackageUidsDictionary*>(package->listenerOfKind(kind)))
        return found;
    auto* dictionary = new PackageUidsDictionary(package);
    package->addListener(dictionary, kind);
    return dictionary;
}

ObjectBox PackageUidsDictionary::sGetBoxInElement(Data::BaseObject* element, unsigned int uid)
{
    for (const auto& component : getDataComponents()) {
        const ObjectBox box = component->findBoxByUid(element, uid);
        // A box that is out of the tree does not end the search; the next component is asked.
        if (box && box->isInDataTree())
            return box;
    }
    return {};
}

ObjectBox PackageUidsDictionary::getBoxByUid(unsigned int uid) const
{
    if (!m_package)
        return {};
    for (Data::BaseObject* element : m_package->content) {
        if (ObjectBox box = sGetBoxInElement(element, uid))
            return box;
    }
    return {};
}

bool PackageUidsDictionary::hasUid(unsigned int uid) const
{
    return static_cast<bool>(getBoxByUid(uid));
}

unsigned int PackageUidsDictionary::getBoxUid(const ObjectBox& box) const
{
    if (!box)
        return 0;
    for (const auto& component : getDataComponents()) {
        // Zero means the component does not know the box, so the next one is asked.
        if (const unsigned int uid = component->getUid(box))
            return uid;
    }
    return 0;
}

} // namespace Zelk::QLMDataControl
