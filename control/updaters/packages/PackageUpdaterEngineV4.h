#pragma once
// Adapts blend opacity, quadrant patterns and sampler values to the fourth engine version.

#include "control/updaters/packages/PackageUpdater.h"

namespace Zelk::QLMDataControl {

// Adapts node data to the fourth engine version, after the URL conversion: the "opacity"
// parameter of blend nodes becomes the multiplier "opacitymult" (or goes when the input is
// connected), quadrant image patterns 256 + N become pattern 1 with "imageindex" N, and
// the sampler functions' one-component value becomes two-component.
class PackageUpdaterEngineV4 : public PackageUpdater
{
public:
    using PackageUpdater::PackageUpdater;

    QString name() const override;
    QString description() const override;

protected:
    bool updatePackage(QLMData::Content::Package* package, const QString& url, const QSharedPointer<Core::Msg>& message,
                       Core::ProgressCB* progress) const override;

private:
    static void updateBlendNodes(QLMData::Content::Package* package, const QSharedPointer<Core::Msg>& message);
    static void updateFXMapQuadrants(QLMData::Content::Package* package, const QSharedPointer<Core::Msg>& message);
    static void updateFunctionSamplers(QLMData::Content::Package* package, const QSharedPointer<Core::Msg>& message);
};

} // namespace Zelk::QLMDataControl
