#pragma once
// One package to load with its dependencies: its number, location, package and declaring package.

#include "data/object/SecuredObject.h"
#include "package/content/Package.h"

#include <QString>

namespace Zelk::QLMDataControl {

// One package to load: the number its dependent names it by (0 for a requested file),
// where it is, the package once read or found open, and the package that declared it.
struct PackageDependencyRef
{
    using PackageBox = Data::DataPointerBox<QLMData::Content::Package>;

    unsigned int uid = 0;
    QString url;
    PackageBox package;
    PackageBox fromPackage;

    friend bool operator==(const PackageDependencyRef& a, const PackageDependencyRef& b)
    {
        return a.uid == b.uid && a.url == b.url && a.package.get() == b.package.get() &&
               a.fromPackage.get() == b.fromPackage.get();
    }
};

} // namespace Zelk::QLMDataControl
