#pragma once
// Splits the binary "export/dialogState" option of graphs into readable export options.

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// The export settings of graphs, one binary option "export/dialogState", become readable
// options "export/fromGraph/...", one per setting.
class QLMFormatUpdater201803 : public FormatUpdater
{
public:
    using FormatUpdater::FormatUpdater;

    QString name() const override;
    QString description() const override;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
    QString successNote() const override;
};

} // namespace Zelk::QLMDataControl
