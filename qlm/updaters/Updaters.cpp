/*
 * Builds the updater object that a record names. A table pairs class names with functions that
 * construct the classes, and createUpdaterObject searches it. installUpdaters hands that search
 * over as the updater factory, so it has to run before the factory is needed.
 */
#include "qlm/updaters/Updaters.h"

#include "qlm/updaters/QLMFormatUpdater11000.h"
#include "qlm/updaters/QLMFormatUpdater14547FixAliasedUrl.h"
#include "qlm/updaters/QLMFormatUpdater15284ChangeUrls.h"
#include "qlm/updaters/QLMFormatUpdater17091ChangeResourcesType.h"
#include "qlm/updaters/QLMFormatUpdater17134fixpkgurls.h"
#include "qlm/updaters/PackageUpdater11231.h"
#include "qlm/updaters/PackageUpdaterCleanDeps.h"
#include "qlm/updaters/PackageUpdaterDiffuseToBaseColor.h"
#include "qlm/updaters/PackageUpdaterNewUids.h"

#include <cstring>

namespace Zelk::QLMDataControl {

namespace {

// A constructor's address cannot be taken, so this wrapper gives the classes one common function
// pointer type. T must derive from QObject and accept a record.
template <class T>
QObject* make(const UpdaterRecord& record)
{
    return new T(record);
}

struct Maker
{
    const char* className;
    QObject* (*create)(const UpdaterRecord&);
};

// The updaters built so far, by the class names of their records.
const Maker Makers[] = {
    {"QLMFormatUpdater11000", &make<QLMFormatUpdater11000>},
    {"QLMFormatUpdater14547FixAliasedUrl", &make<QLMFormatUpdater14547FixAliasedUrl>},
    {"QLMFormatUpdater15284ChangeUrls", &make<QLMFormatUpdater15284ChangeUrls>},
    {"QLMFormatUpdater17091ChangeResourcesType", &make<QLMFormatUpdater17091ChangeResourcesType>},
    {"QLMFormatUpdater17134fixpkgurls", &make<QLMFormatUpdater17134fixpkgurls>},
    {"PackageUpdater11231", &make<PackageUpdater11231>},
    {"PackageUpdaterCleanDeps", &make<PackageUpdaterCleanDeps>},
    {"PackageUpdaterNewUids", &make<PackageUpdaterNewUids>},
    {"PackageUpdaterDiffuseToBaseColor", &make<PackageUpdaterDiffuseToBaseColor>},
    {"PackageUpdaterCleanDeps2", &make<PackageUpdaterCleanDeps2>},
};

} // namespace

// Whole names are compared, so "PackageUpdaterCleanDeps2" passes over the entry
// "PackageUpdaterCleanDeps" and reaches its own. A name that is not in the table gives null.
QObject* createUpdaterObject(const UpdaterRecord& record)
{
    for (const Maker& maker : Makers)
        if (std::strcmp(maker.className, record.className) == 0)
            return maker.create(record);
    return nullptr;
}

void installUpdaters()
{
    setUpdaterFactory(&createUpdaterObject);
}

} // namespace Zelk::QLMDataControl
