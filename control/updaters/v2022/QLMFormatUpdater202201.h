#pragma once
// Turns the two-element ranges of exposed model graph constants into float2 values.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// The hard and soft ranges of exposed constants in model graphs: a two-element list
// "list[2](float(0.0),float(1.0))" becomes the vector value "float2(0.0,1.0)".
class QLMFormatUpdater202201 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
