#pragma once
// Turns our own MDL sampler usage annotation into the standard MDL 1.4 usage annotation.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// The sampler usage annotation of our own MDL module (operands name and label) becomes the
// standard MDL 1.4 usage annotation (one operand, hint).
class QLMFormatUpdater201806MDL14AnnoUsage : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
