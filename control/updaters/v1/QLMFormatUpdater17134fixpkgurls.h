#pragma once
// Gives "pkg://graph" package URLs the third slash of "pkg:///graph".

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// Package URLs written "pkg://graph" get the third slash of "pkg:///graph".
class QLMFormatUpdater17134fixpkgurls : public FormatUpdater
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
