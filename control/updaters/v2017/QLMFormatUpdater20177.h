#pragma once
// Lets members that kept their value in a child "value" carry it themselves.

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// Members that kept their value one level down, in a child "value", carry it themselves:
// connection references, parameter constants and a few named members.
class QLMFormatUpdater20177 : public FormatUpdater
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
