#pragma once
// The files a package's resources name outside the package's folder.

#include "package/content/resources/Resource.h"

#include <QString>

namespace Zelk::QLMDataControl {

// Says, once per file and run, that the resource reads `path`, a file outside the folder of the
// package that names it (an absolute path, one that climbs, or a link in the package's folder
// that leads out): a package may come from anyone, and its paths reach any file the user can
// read. A warning naming the resource, the file (and where a link leads) and the package's
// folder; nothing for a file inside, for a missing one, for an aliased URL (a library the user
// named) and for a resource of no package file. A resource of a dependency is judged against
// the folder of the package the run was given (noteDependency), not its own.
void noteFileOutsidePackage(const QLMData::Content::Resource& resource, const QString& path);

// Notes that the package file `dependency` (canonical) was read as a dependency, named `named`
// by its dependent `dependent`, for the package `given` (canonical) the run was given: its
// resources are judged against the folder of `given` from now on, and when it lies outside
// that folder (every link followed) a warning says so once per file and run, naming the
// dependent, the dependency as named and where a link leads, and the folder.
void noteDependency(const QString& dependency, const QString& named, const QString& dependent, const QString& given);

// The resource's file for a line about it: relative to its package's folder when it lies below
// it (as the package names it), else the path itself.
QString fileNameInPackage(const QLMData::Content::Resource& resource, const QString& path);

} // namespace Zelk::QLMDataControl
