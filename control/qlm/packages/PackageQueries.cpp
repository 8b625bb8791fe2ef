/*
 * Answers both questions by climbing from the object to an ancestor of the wanted type and reading
 * what is attached to it. The read-only answer asks the package's state listener first and then
 * the file status held by its entry in the table of the packages-list root.
 */
#include "control/qlm/packages/PackageQueries.h"

#include "core/components/ComponentsTable.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"
#include "control/qlm/packages/PackageStateListener.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "package/io/description/BuildingBlocks.h"

namespace Zelk::QLMDataControl {

bool hasCompiledGraph(const Data::DataPointerBox<Data::BaseObject>& object)
{
    const auto* graph = object ? Data::findAncestor<QLMData::Content::Graph>(object.get()) : nullptr;
    const CompiledGraphListener* listener = graph ? findCompiledGraphListener(graph) : nullptr;
    return listener && listener->document();
}

bool isPackageReadOnly(const Data::DataPointerBox<Data::BaseObject>& object)
{
    if (!object || !object->isInDataTree())
        return false;
    auto* package = Data::findAncestor<QLMData::Content::Package>(object.get());
    if (!package)
        return false;
    // Asked before the manager is needed, so the flag decides even for a package that has no
    // entry.
    if (const PackageStateListener* state = PackageStateListener::sFindListener(*package);
        state && (state->flags & PackageStateListener::ReadOnlyFlag))
        return true;
    const auto manager = Core::ComponentsTable::get<PackagesListManager>();
    if (!manager)
        return false;
    const PackageEntry* entry =
        getPackageEntryTable(manager->getRootBox()).getEntryByPackage(PackageEntry::PackageBox(package));
    // A package without an entry answers false.
    return entry && !entry->isWritable();
}

} // namespace Zelk::QLMDataControl
