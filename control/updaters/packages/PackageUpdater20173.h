#pragma once
// Turns the stored mesh-baking settings of resources into plain options and converter ids.

#include "control/updaters/packages/PackageUpdater.h"

namespace Zelk::QLMDataControl {

// Older packages kept the settings of the mesh-baking dialog in resource options as
// Base64 of Qt data streams. After the URL conversion, the option
// "BakingSceneResourceOptions" becomes plain options, one per setting, and the option
// "BakingResourceOptions" of a baked resource is rewritten to the identifier of the
// converter that produced it (or removed when none matches). Both are converted where the
// chain has left them: in the resource's flat options, or at the top of its tree, where
// the format updater of 1.1.0.201804 moves every option (the plain settings then go into
// the tree by their "/" levels). Never fails; settings that cannot be read are noted.
class PackageUpdater20173 : public PackageUpdater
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
