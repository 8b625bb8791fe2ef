#pragma once
// Turns MDL 1.3 "fresnel_layer" nodes into MDL 1.4 "color_fresnel_layer" nodes.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// MDL nodes of the MDL 1.3 "fresnel_layer" (a float weight) become nodes of the MDL 1.4
// "color_fresnel_layer" (a colour weight): a constant weight becomes a grey colour, a
// connected one is fed through a new "mdl::color(float)" node.
class QLMFormatUpdater201805MDL14FresnelLayer : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    // Fails when a constant weight is no float number.
    Outcome transformOrFail(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                            Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
