/*
 * Reports a package's dependencies that can't be matched to a package known to the packages
 * manager. The check runs over the dependency list, while the message is put on the package that
 * owns it. Each unmatched dependency adds a line, and a single alias hint listing their file names
 * closes the message.
 */
#include "control/errors/PackageErrorProvider.h"

#include "core/components/ComponentsTable.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/errors/AliasHint.h"
#include "control/errors/ErrorMessageListener.h"

#include <QObject>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using namespace QLMData::Content;

PackageErrorProvider::PackageErrorProvider()
    : SingleDataErrorProvider("PackageErrorProvider")
{
}

PackageErrorProvider::~PackageErrorProvider() = default;

bool PackageErrorProvider::isApplicable(const Data::BaseObject& object)
{
    return dynamic_cast<const Package*>(&object) != nullptr;
}

PackageErrorProvider::DependencyList* PackageErrorProvider::getMember(Package& package) const
{
    return &package.dependencies;
}

Data::BaseObject* PackageErrorProvider::getTarget(Package& package) const
{
    return &package;
}

QSharedPointer<Msg> PackageErrorProvider::check(DependencyList& dependencies) const
{
    // The weak pointer spares a registry search on later checks without keeping the manager alive;
    // the search is repeated once the manager has gone.
    QSharedPointer<PackagesListManager> manager = packagesListManager.toStrongRef();
    if (!manager) {
        auto* registry = Core::ComponentsTable::instance();
        // The lock covers just the search and is released before the manager is asked about
        // packages.
        QMutexLocker lock(&registry->mutex);
        manager = registry->table.getFirst<PackagesListManager>();
        packagesListManager = manager;
    }
    // Without a manager no dependency can be judged, so none is reported as invalid.
    if (!manager)
        return nullptr;
    QSharedPointer<Msg> root;
    QStringList names;
    for (const Data::BaseObject* child : dependencies) {
        const auto* dependency = static_cast<const Dependency*>(child);
        // Uid 0 counts as unresolved without asking the manager.
        if (dependency->uid.value() != 0 && manager->getPackageById(int(dependency->uid.value())))
            continue;
        const QString name = QString::fromStdString(dependency->filename.value());
        addChildMessage(root, QObject::tr("Invalid dependent package: ") + name, Msg::Warning);
        names.append(name);
    }
    // The root exists just when a line was added, so a package whose dependencies are all found
    // gets no hint.
    if (root)
        appendChildMessage(root, createCheckAliasesMessage(names, Msg::Warning));
    return root;
}

} // namespace Zelk::QLMDataControl::Errors
