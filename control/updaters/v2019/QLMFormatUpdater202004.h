#pragma once
// Removes the separate alpha gradient of gradient nodes and resets their key midpoints.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Gradient nodes lose their separate alpha gradient: "gradientalpha" arrays go, the
// midpoints of the colour keys are reset to 0, and a node that had a midpoint of 0.5 gets
// the parameter "interpmode" 1.
class QLMFormatUpdater202004 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
