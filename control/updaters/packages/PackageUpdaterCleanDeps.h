#pragma once
// Removes the dependencies nothing in the package refers to (1.1.0.11517 and 15933).

#include "control/updaters/packages/PackageUpdater.h"

namespace Zelk::QLMDataControl {

// Removes the dependencies nothing in the package refers to: a dependency is used when a
// "pkg:" URL names its uid, or when a URL without a dependency uid designates an object of
// the dependency package (read only then). A dependency that cannot be read stays.
class PackageUpdaterCleanDeps : public PackageUpdater
{
public:
    using PackageUpdater::PackageUpdater;

    QString name() const override;
    QString description() const override;

protected:
    bool updatePackage(QLMData::Content::Package* package, const QString& url, const QSharedPointer<Core::Msg>& message,
                       Core::ProgressCB* progress) const override;
};

// The same cleaning registered a second time, at 1.1.0.15933.
class PackageUpdaterCleanDeps2 : public PackageUpdaterCleanDeps
{
public:
    using PackageUpdaterCleanDeps::PackageUpdaterCleanDeps;
};

} // namespace Zelk::QLMDataControl
