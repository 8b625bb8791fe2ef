#pragma once
// Drops the package and graph members no longer read.

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// Drops members no longer read: "packageType", "plateform", "author" and
// "configurations" of the package, and the "content" of graphs.
class QLMFormatUpdater20178 : public FormatUpdater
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
