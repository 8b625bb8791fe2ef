#pragma once
// The registered updaters of the reading extensions and the factory that makes them.

#include "package/io/BaseUpdater.h"

#include <QObject>

#include <functional>
#include <vector>

namespace Zelk::QLMDataControl {

// One registered updater of the reading extensions, as InterfaceDB creates it.
struct UpdaterRecord
{
    enum Kind { Format, Package };

    const char* className;
    // The version is 1.1.0.<number>.
    uint32_t number;
    Kind kind;
    bool setsFormatVersion;
    Core::Version minimumVersion;
    uint8_t options;
    // The pass in which a package updater acts.
    IPackageUpdater::Stage pass;

    Core::Version version() const { return Core::Version(1, 1, 0, number); }
};

// The 51 updaters in registration order (ascending versions).
const std::vector<UpdaterRecord>& updaterRecords();

// Makes the updater object of a record, or null when this build has none. The updater
// library installs one before the first package is read.
using UpdaterFactory = std::function<QObject*(const UpdaterRecord&)>;
void setUpdaterFactory(UpdaterFactory factory);

// The object for a record: the factory's; null when no factory is installed.
QObject* createUpdater(const UpdaterRecord& record);

} // namespace Zelk::QLMDataControl
