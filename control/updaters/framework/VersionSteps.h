#pragma once
// The format updaters that only raise the version: one row each, made by class name.

#include "package/io/UpdaterRegistrations.h"

namespace Zelk::QLMDataControl {

// The version step of the record's class (a VersionStepFormatUpdater with that step's
// texts); null for a class that is no version step.
QObject* createVersionStep(const UpdaterRecord& record);

} // namespace Zelk::QLMDataControl
