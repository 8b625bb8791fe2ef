#pragma once
// Gives colour and grayscale image inputs a default value.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Colour and grayscale image inputs get a default value: "constantValueFloat4" "0 0 0 0"
// for type 1, "constantValueFloat1" "0" for type 2.
class QLMFormatUpdater202002 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
