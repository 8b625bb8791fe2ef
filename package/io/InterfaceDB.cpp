/*
 * Fills the process-wide component registry that PackageReader queries for importers, version
 * readers and updaters. The constructor does the registering, and ensureInterfaceDB() runs it
 * under the registry's mutex, then adds the object itself as the mark.
 */
#include "package/io/InterfaceDB.h"

#include "core/components/ComponentsTable.h"
#include "package/io/UpdaterRegistrations.h"
#include "package/io/VersionReaders.h"
#include "package/io/importers/QLMARImporter.h"
#include "package/io/importers/QLMASMImporter.h"
#include "package/io/importers/QLMImporter.h"

namespace Zelk::QLMDataControl {

InterfaceDB::InterfaceDB()
{
    Core::ComponentsTable::Holder* holder = Core::ComponentsTable::instance();
    Core::ComponentsTable::add(holder, new QLMImporter);
    Core::ComponentsTable::add(holder, new QLMARImporter);
    Core::ComponentsTable::add(holder, new QLMASMImporter);
    Core::ComponentsTable::add(holder, new QLMDataFormatVersionReader);
    Core::ComponentsTable::add(holder, new QLMARDataFormatVersionReader);
    Core::ComponentsTable::add(holder, new QLMASMDataFormatVersionReader);
    Core::ComponentsTable::add(holder, new QLMUpdaterVersionReader);
    // A process without the updater library (some library tests) registers none; the reader
    // then refuses any package that would need one.
    for (const UpdaterRecord& record : updaterRecords())
        if (QObject* updater = createUpdater(record))
            Core::ComponentsTable::add(holder, updater);
}

InterfaceDB::~InterfaceDB() = default;

void ensureInterfaceDB()
{
    Core::ComponentsTable::Holder* holder = Core::ComponentsTable::instance();
    QMutexLocker lock(&holder->mutex);
    // Each PackageReader constructed comes through here, so after the first one this is the usual
    // way out.
    if (holder->table.getFirst<InterfaceDB>())
        return;
    // The mark goes in after the constructor has added the extensions, so a thread that finds it
    // under the mutex finds the whole set.
    auto* db = new InterfaceDB;
    holder->table.add(db);
}

} // namespace Zelk::QLMDataControl
