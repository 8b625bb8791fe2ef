// Dependency records between open packages and the rewriting of stored package URLs.
#include "core/commands/Transaction.h"
#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"
#include "package/content/ContentFactories.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"

namespace Zelk::QLMDataControl {

using QLMData::Content::Dependency;
using QLMData::Content::Package;

namespace {

// Shared by two walks: collecting reads oldPath and root and fills affectedPaths, while rewriting
// reads both paths and affectedPaths and leaves root null because it resolves nothing.
struct PathOperationsParams
{
    QString oldPath;
    QString newPath;
    Data::BaseObject* root = nullptr;
    QStringList affectedPaths;
};

// Members that may hold a package URL, told by their element record.
Data::Attribute<std::string>* urlAttribute(Data::BaseObject* object)
{
    // The name or the conversion bit admits a member; the cast then turns away one that holds no
    // string, such as a numeric member named value.
    const Data::MetaInfo& meta = object->meta();
    const bool mayHoldUrl = meta.name == QLatin1String("path") || meta.name == QLatin1String("constantValueString") ||
                            meta.name == QLatin1String("value") || (meta.converterMask & Data::PackageUrlConversion);
    return mayHoldUrl ? dynamic_cast<Data::Attribute<std::string>*>(object) : nullptr;
}

void getAffectedPathImpl(Data::BaseObject* object, PathOperationsParams& params)
{
    if (Data::Attribute<std::string>* attribute = urlAttribute(object)) {
        QString text = QString::fromStdString(attribute->value());
        bool keep = PkgUrl::isValid(text);
        // A URL without a dependency part is resolved from root and replaced by the URL of the
        // object found, and the comparison below works on that text; one that resolves to nothing
        // is skipped.
        if (keep && !PkgUrl::hasDependency(text)) {
            const Data::DataPointerBox<Data::BaseObject> found = PkgUrl::resolve(params.root, text);
            keep = static_cast<bool>(found);
            if (keep)
                text = PkgUrl::fromObject(found.get());
        }
        if (keep && PkgUrl::isSameOrChild(params.oldPath, text))
            params.affectedPaths.append(text);
    }
    object->forEachChild([&params](Data::BaseObject* child) {
        getAffectedPathImpl(child, params);
        return false;
    });
}

void replaceOldIdentifierInPathImpl(Data::BaseObject* object, Data::ModificationContext& context,
                                    PathOperationsParams& params)
{
    if (Data::Attribute<std::string>* attribute = urlAttribute(object)) {
        QString text = QString::fromStdString(attribute->value());
        // Only a text that matches a collected one exactly, case included, is rebased; the list
        // decides, not the path prefix.
        if (params.affectedPaths.contains(text, Qt::CaseSensitive)) {
            PkgUrl::rebase(params.oldPath, params.newPath, text);
            attribute->setValue(context, text.toStdString());
        }
    }
    object->forEachChild([&](Data::BaseObject* child) {
        replaceOldIdentifierInPathImpl(child, context, params);
        return false;
    });
}

void registerDependency(const QSharedPointer<Data::DataModifierAsync>& dataModifier, Package& package,
                        Dependency* dependency)
{
    if (!dataModifier) {
        package.dependencies.pushBackWithoutHistory(dependency);
        return;
    }
    Core::beginNotUndoableTransaction();
    dataModifier->modify(
        [&package, dependency](Data::ModificationContext& context) {
            package.dependencies.pushBack(context, dependency);
            return true;
        },
        QString(), QString());
    Core::commitTransaction();
}

} // namespace

// The record is found by address, so another record with the same uid is not touched; false when
// it is not in this package's list.
bool removeDependencyElement(Package& package, Dependency& dependency)
{
    auto it = std::find(package.dependencies.begin(), package.dependencies.end(), &dependency);
    if (it == package.dependencies.end())
        return false;
    // The history is made for this call alone, so the removal does not enter the history of a
    // caller.
    Data::ModificationContext context(std::make_shared<Data::HistoryScratch>(), false);
    package.dependencies.eraseAt(context, it);
    return true;
}

// True also when the record was there before; false when a box is empty or the dependency has no
// entry with an id other than 0.
bool PackagesListManager::addDependency(const PackageBox& dependency, const PackageBox& package)
{
    if (!dependency || !package)
        return false;
    const PackageEntry* entry = getEntryTable().getEntryByPackage(dependency);
    if (!entry || entry->getId() == 0)
        return false;
    // The mark stands in for the path of a package that names itself; getDependencies answers it
    // with the URL it was asked about, so the record outlives a change of file.
    const std::string fileName =
        dependency.get() == package.get() ? std::string("?himself") : entry->getFilePath().toStdString();
    const auto id = static_cast<unsigned int>(entry->getId());
    // The uid alone decides: with id 7 recorded, a second call adds nothing even if the stored
    // file name differs.
    for (Data::BaseObject* child : package->dependencies)
        if (static_cast<Dependency*>(child)->uid.value() == id)
            return true;
    registerDependency(dataModifier.toStrongRef(), *package,
                       QLMData::Content::createDependency(fileName, id, "package", 0, 0));
    return true;
}

void PackagesListManager::removeDependency(const PackageBox& package, int uid)
{
    if (!package || uid == 0)
        return;
    std::vector<Dependency*> matching;
    for (Data::BaseObject* child : package->dependencies) {
        auto* dependency = static_cast<Dependency*>(child);
        if (dependency->uid.value() == static_cast<unsigned int>(uid))
            matching.push_back(dependency);
    }
    for (Dependency* dependency : matching)
        removeDependencyElement(*package, *dependency);
}

void PackagesListManager::collectPackagesWithDependencies(PackageBoxes& packages, const PackageBox& package)
{
    QList<const Package*> inProgress;
    collectPackagesWithDependencies(packages, package, inProgress);
}

void PackagesListManager::collectPackagesWithDependencies(PackageBoxes& packages, const PackageBox& package,
                                                          QList<const Package*>& inProgress)
{
    if (!package)
        return;
    // Holds the chain being walked, which breaks cycles: for A needing B and B needing A, the walk
    // from A skips A inside B and lists B, then A.
    inProgress.append(package.get());
    // With an empty URL no record counts as naming the package's own file, but the call can still
    // remove repeated records from the package.
    const QList<PackageDependencyRef> refs = getDependencies({0, QString(), package, PackageBox()});
    for (const PackageDependencyRef& ref : refs) {
        Package* dependency = ref.package.get();
        if (dependency && dependency != package.get() && dependency->isInDataTree() && !inProgress.contains(dependency))
            collectPackagesWithDependencies(packages, ref.package, inProgress);
    }
    inProgress.removeOne(package.get());
    // Dependencies come before their dependent. A package reached twice is listed once: with A
    // needing B and C, which both need D, the result is D, B, C, A.
    const bool listed = std::any_of(packages.begin(), packages.end(),
                                    [&package](const PackageBox& box) { return box.get() == package.get(); });
    if (!listed)
        packages.append(package);
}

// Call it before the objects move, since URLs without a dependency part are resolved in the tree
// as it stands.
QStringList PackagesListManager::getAffectedPath(const QString& oldPath) const
{
    PathOperationsParams params{oldPath, QString(), root.get(), {}};
    getAffectedPathImpl(root.get(), params);
    return params.affectedPaths;
}

bool PackagesListManager::replaceOldIdentifierInPath(Data::ModificationContext& context, Data::BaseObject* root,
                                                     const QStringList& affectedPaths, const QString& newPath,
                                                     const QString& oldPath) const
{
    // True at the end means the walk was made, not that a value changed.
    if (affectedPaths.isEmpty() || newPath == oldPath)
        return false;
    PathOperationsParams params{oldPath, newPath, nullptr, affectedPaths};
    replaceOldIdentifierInPathImpl(root, context, params);
    return true;
}

} // namespace Zelk::QLMDataControl
