#include "control/qlm/behaviors/DependencyManager.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/ModificationItem.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"

namespace Zelk::QLMDataControl {

using QLMData::Content::ContentObjectBase;
using QLMData::Content::Group;
using QLMData::Content::Package;

namespace {

QSharedPointer<PackagesListManager> packagesListManager()
{
    return Core::ComponentsTable::get<PackagesListManager>();
}

// The object itself when it is a package, else its nearest package above.
Package* packageOf(const Data::BaseObject* object)
{
    if (!object)
        return nullptr;
    if (auto* package = dynamic_cast<const Package*>(object))
        return const_cast<Package*>(package);
    return Data::findAncestor<Package>(object->parent());
}

bool isLiveReferring(const DependencyManager::DependencyInfo& info)
{
    return info.dependencyPackage && info.dependencyPackage->isInDataTree();
}

bool usesSameDependency(const DependencyManager::DependencyInfo& a, const DependencyManager::DependencyInfo& b)
{
    if (a.package.get() != b.package.get())
        return false;
    if (isLiveReferring(a))
        return a.dependencyPackage.get() == b.dependencyPackage.get();
    const unsigned int uid = PkgUrl::dependencyUid(a.url);
    return uid != 0 && uid == PkgUrl::dependencyUid(b.url);
}

bool hasStrictAncestor(const Data::BaseObject* object, const Data::BaseObject* ancestor)
{
    for (const Data::BaseObject* parent = object ? object->parent() : nullptr; parent; parent = parent->parent())
        if (parent == ancestor)
            return true;
    return false;
}

} // namespace

DependencyManager::DependencyManager(const QSharedPointer<DependenciesDictionary>& dictionary,
                                     const QSharedPointer<PackagesListManager>& packagesListManager)
{
    // Registered with the first manager, before any of its signals can be queued, and not at
    // the start of every run of the program.
    static const int registeredMetaType =
        qRegisterMetaType<DependencyInfo>("Zelk::QLMDataControl::DependencyManager::DependencyInfo");
    Q_UNUSED(registeredMetaType);
    addedConnection = dictionary->dependencyAdded.connect(
        [this](const QString& url, const ObjectBox& object) { onDependencyAdded(url, object); });
    removedConnection = dictionary->dependencyRemoved.connect(
        [this](const QString& url, const ObjectBox& object) { onDependencyRemoved(url, object); });
    packagesListManager->getPackagesList()->content.addListener(&listener);
    listener.connect(this, &DependencyManager::onPackagesListMessage);
}

DependencyManager::~DependencyManager() = default;

bool DependencyManager::addPackageDependencyInfo(DependencyInfo& out, const QString& url, const ObjectBox& object)
{
    const PackageBox package(packageOf(object.get()));
    PackageBox dependencyPackage;
    if (const QSharedPointer<PackagesListManager> manager = packagesListManager())
        dependencyPackage = PkgUrl::getPackage(url, manager->getRootBox());
    out = DependencyInfo();
    out.object = object;
    out.url = url;
    out.package = package;
    out.dependencyPackage = dependencyPackage;
    dependencyInfos.append(out);
    emit packageDependencyInfoAdded(out);
    return true;
}

void DependencyManager::onDependencyAdded(const QString& url, const ObjectBox& object)
{
    createPackageDependency(url, object);
}

bool DependencyManager::createPackageDependency(const QString& url, const ObjectBox& object)
{
    DependencyInfo info;
    addPackageDependencyInfo(info, url, object);
    if (const QSharedPointer<PackagesListManager> manager = packagesListManager())
        manager->addDependency(info.dependencyPackage, info.package);
    emit packageDependencyCreated(info);
    return true;
}

bool DependencyManager::onDependencyRemoved(const QString& url, const ObjectBox& object)
{
    auto found = findPackageDependencyInfo(url, object);
    if (found == dependencyInfos.end())
        return false;
    const DependencyInfo removed = *found;
    emit packageDependencyAboutToBeDeleted(removed);
    // Receivers may have changed the list.
    found = findPackageDependencyInfo(url, object);
    if (found != dependencyInfos.end()) {
        const DependencyInfo copy = *found;
        dependencyInfos.erase(found);
        emit packageDependencyInfoRemoved(copy);
    }
    const unsigned int uid = PkgUrl::dependencyUid(url);
    if (isLastDependencyUse(removed, dependencyInfos) && removed.package && removed.package->isInDataTree())
        if (const QSharedPointer<PackagesListManager> manager = packagesListManager())
            manager->removeDependency(removed.package, static_cast<int>(uid));
    emit packageDependencyDeleted(removed);
    return true;
}

void DependencyManager::removePackageDependencyInfo(const QString& url, const ObjectBox& object)
{
    const auto found = findPackageDependencyInfo(url, object);
    if (found == dependencyInfos.end())
        return;
    const DependencyInfo copy = *found;
    dependencyInfos.erase(found);
    emit packageDependencyInfoRemoved(copy);
}

QList<DependencyManager::DependencyInfo>::iterator DependencyManager::findPackageDependencyInfo(const QString& url,
                                                                                                const ObjectBox& object)
{
    return std::find_if(dependencyInfos.begin(), dependencyInfos.end(), [&](const DependencyInfo& info) {
        return info.object.get() == object.get() && info.url == url;
    });
}

bool DependencyManager::isLastDependencyUse(const DependencyInfo& info, const QList<DependencyInfo>& infos)
{
    return std::none_of(infos.begin(), infos.end(),
                        [&info](const DependencyInfo& other) { return usesSameDependency(info, other); });
}

void DependencyManager::movePackageDependencyInfo(DependencyInfo& info)
{
    const unsigned int uid = PkgUrl::dependencyUid(info.url);
    emit packageDependencyAboutToBeDeleted(info);
    emit packageDependencyInfoRemoved(info);
    // The old package keeps its Dependency while another of its references uses it; the
    // moved record no longer counts for it.
    QList<DependencyInfo> others;
    for (const DependencyInfo& other : dependencyInfos)
        if (&other != &info)
            others.append(other);
    if (isLastDependencyUse(info, others) && info.package && info.package->isInDataTree())
        if (const QSharedPointer<PackagesListManager> manager = packagesListManager())
            manager->removeDependency(info.package, static_cast<int>(uid));
    emit packageDependencyDeleted(info);
    info.package = packageOf(info.object.get());
    emit packageDependencyInfoAdded(info);
    if (const QSharedPointer<PackagesListManager> manager = packagesListManager())
        manager->addDependency(info.dependencyPackage, info.package);
    emit packageDependencyCreated(info);
}

QList<DependencyManager::DependencyInfo> DependencyManager::packageDependencyInfosOf(const PackageBox& package) const
{
    QList<DependencyInfo> result;
    for (const DependencyInfo& info : dependencyInfos)
        if (info.package.get() == package.get())
            result.append(info);
    return result;
}

QList<DependencyManager::DependencyInfo> DependencyManager::packageDependencyInfosTo(const PackageBox& package) const
{
    QList<DependencyInfo> result;
    for (const DependencyInfo& info : dependencyInfos)
        if (info.dependencyPackage.get() == package.get())
            result.append(info);
    return result;
}

QList<DependencyManager::DependencyRecord> DependencyManager::packageDependencies(const PackageBox& package)
{
    QList<DependencyRecord> result;
    if (!package)
        return result;
    for (Data::BaseObject* child : package->dependencies) {
        const auto* dependency = static_cast<const QLMData::Content::Dependency*>(child);
        result.append({dependency->filename.value(), dependency->uid.value(), dependency->type.value(),
                       dependency->fileUID.value(), dependency->versionUID.value()});
    }
    return result;
}

void DependencyManager::listenToPackage(Package& package, Data::ListenerBase* listener)
{
    package.content.addListener(listener);
    for (Data::BaseObject* child : package.content)
        listenToGroup(child, listener);
}

void DependencyManager::listenToGroup(Data::BaseObject* object, Data::ListenerBase* listener)
{
    auto* group = dynamic_cast<Group*>(object);
    if (!group)
        return;
    group->content.addListener(listener);
    for (Data::BaseObject* child : group->content)
        listenToGroup(child, listener);
}

void DependencyManager::onPackagesListMessage(const Data::DataMessage& message)
{
    for (const Data::ModificationItem* item : message.items) {
        Data::BaseObject* child = item->child;
        auto* package = dynamic_cast<Package*>(child);
        auto* element = dynamic_cast<ContentObjectBase*>(child);
        if (!package && !element)
            continue;
        if (item->partOfLongMove) {
            if (item->kind != Data::ModificationItem::ChildRemoved || !element)
                continue;
            if (packageOf(item->object) == packageOf(child))
                continue;
            for (DependencyInfo& info : dependencyInfos)
                if (info.object && hasStrictAncestor(info.object.get(), element))
                    movePackageDependencyInfo(info);
        } else if (item->kind == Data::ModificationItem::ChildInserted) {
            if (package)
                listenToPackage(*package, &listener);
            else
                listenToGroup(element, &listener);
        }
    }
}

} // namespace Zelk::QLMDataControl
