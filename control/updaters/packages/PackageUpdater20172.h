#pragma once
// Removes the cached key parameters that curve nodes no longer read.

#include "control/updaters/packages/PackageUpdater.h"

namespace Zelk::QLMDataControl {

// Curve nodes of older packages keep three cached parameters per key that nothing reads
// any more ("cachedPosition", "cachedLeft", "cachedRight"); removes them before the URL
// conversion and reports how many keys, curves and nodes changed.
class PackageUpdater20172 : public PackageUpdater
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
