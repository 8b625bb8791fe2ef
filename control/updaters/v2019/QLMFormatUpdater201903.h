#pragma once
// Turns the split points of connections into chains of dot nodes in every graph kind.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Split points of connections become chains of dot nodes (pass-through nodes at the split
// points' positions) in compositing, function, FX-map and MDL graphs.
class QLMFormatUpdater201903 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
