/*
 * Resolves a package URL in two steps: PkgUrl finds the element among the open packages, then the
 * data components may replace it with an object inside it.
 */
#include "control/qlm/urls/ObjectFromUrl.h"

#include "core/components/ComponentsTable.h"
#include "control/qlm/packages/PackageUidsDictionary.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"

namespace Zelk::QLMDataControl {

Data::BaseObject* getObjectFromUrl(const QString& url)
{
    const QSharedPointer<PackagesListManager> manager = Core::ComponentsTable::get<PackagesListManager>();
    if (!manager)
        return nullptr;
    const ObjectBox resolved = PkgUrl::resolve(manager->getPackagesList(), url);
    if (!resolved)
        return nullptr;
    const QString copy = url;
    for (const QSharedPointer<DataComponent>& component : getDataComponents())
        if (Data::BaseObject* refined = component->getObjectFromUrl(resolved, copy))
            return refined;
    // No component had a more precise answer, so the element named by the path is returned.
    return resolved.get();
}

} // namespace Zelk::QLMDataControl
