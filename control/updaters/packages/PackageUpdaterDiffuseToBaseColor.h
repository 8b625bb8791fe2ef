#pragma once
// Renames the "diffuse" bridging of PBR material instances to "basecolor" (1.1.0.14365).

#include "control/updaters/packages/PackageUpdater.h"

namespace Zelk::QLMDataControl {

// The PBR material graphs of the library ("qlm://materials/pbr/...") renamed their output
// "diffuse" to "basecolor" in 1.1.0.14365; instances of them in older packages still map
// their output to "diffuse". Renames that bridging identifier so the instance keeps its
// output. Works before the URL conversion, while file names still carry their alias.
class PackageUpdaterDiffuseToBaseColor : public PackageUpdater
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
