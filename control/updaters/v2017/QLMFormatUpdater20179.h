#pragma once
// Gives every graph the base parameter "pixelratio" when it lacks it.

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// Every graph gets the base parameter "pixelratio" (absolute, Stretch) when it lacks it.
class QLMFormatUpdater20179 : public FormatUpdater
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
