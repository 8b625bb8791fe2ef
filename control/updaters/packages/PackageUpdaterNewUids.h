#pragma once
// Gives a fresh uid to every package element whose uid was met before (1.1.0.11829).

#include "control/updaters/packages/PackageUpdater.h"

namespace Zelk::QLMDataControl {

// Before 1.1.0.11829 two elements of a package could carry one uid. Walks the folders
// (a group before its children) and gives every graph, group, resource or function whose
// uid was met before a freshly drawn one. Nodes inside graphs are not looked at.
class PackageUpdaterNewUids : public PackageUpdater
{
public:
    using PackageUpdater::PackageUpdater;

    QString name() const override;
    QString description() const override;

protected:
    bool updatePackage(QLMData::Content::Package* package, const QString& url, const QSharedPointer<Core::Msg>& message,
                       Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
