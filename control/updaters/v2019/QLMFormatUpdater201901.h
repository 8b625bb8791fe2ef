#pragma once
// Gives the baking properties of mesh converters their sectioned names.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// The baking properties of mesh converters get their sectioned names ("Common.",
// "Detail.", ...); a few names depend on the baker, the UDIM number becomes a UV tile and
// "AbstractMapBaker.UVMax" goes.
class QLMFormatUpdater201901 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
