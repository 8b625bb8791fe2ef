#pragma once
// Corrects the misspelt tag names "connexion..." and "physicaSize".

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// Corrects the misspelt tag names "connexion..." and "physicaSize".
class QLMFormatUpdater201710 : public FormatUpdater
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
