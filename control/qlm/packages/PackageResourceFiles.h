#pragma once
// Copies a file into the resources folder of the package holding an object.

#include "data/object/SecuredObject.h"

#include <QString>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMData {

// Copies the file into the resources directory of the package holding the object (the
// package's file, else the temporary-files root for a package never saved), never over an
// existing file unless overwrite. The destination; empty, with one log line, when the object
// lies in no package or the copy fails.
QString copyFileToPackageResources(const Data::DataPointerBox<Data::BaseObject>& object, const QString& sourceFilePath,
                                   bool overwrite);

} // namespace Zelk::QLMData
