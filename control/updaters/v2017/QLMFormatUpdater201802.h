#pragma once
// Turns resources of type "scene" into "resourceScene" elements.

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// Resources of type "scene" become "resourceScene" elements.
class QLMFormatUpdater201802 : public FormatUpdater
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
