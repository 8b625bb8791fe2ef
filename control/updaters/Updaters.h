#pragma once
// This library's updaters: the object for an updater record, and their installation at start-up.

#include "package/io/UpdaterRegistrations.h"

class QObject;

namespace Zelk::QLMDataControl {

// The updater object this library has for a record (found by its class name), or null.
QObject* createUpdaterObject(const UpdaterRecord& record);

// Hands this library's updaters to package reading; the program calls it at start-up,
// before the first package is read. It has an updater for every record.
void installUpdaters();

} // namespace Zelk::QLMDataControl
