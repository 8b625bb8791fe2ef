#pragma once
// Points the 3D view's material program files of scene resources at the running installation.

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// The option "scene" of a scene resource (Base64 of a Qt variant map) names the material
// program files of the 3D view by file URL, in the "resources/view3d/shaders" folder of the
// installation that wrote it; points each at the file of the same name in the running
// installation's resources when that file exists, and notes the changes and missing files.
class QLMFormatUpdater20174 : public FormatUpdater
{
public:
    using FormatUpdater::FormatUpdater;

    QString name() const override;
    QString description() const override;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
