#pragma once
// Stores the type of a resource as a word instead of a number code.

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// The type of a resource, stored as a number code, is stored as a word.
class QLMFormatUpdater17091ChangeResourcesType : public FormatUpdater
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
