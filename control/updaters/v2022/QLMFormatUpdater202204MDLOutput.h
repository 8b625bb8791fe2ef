#pragma once
// Gives MDL graphs an explicit output, instance output bridgings and operand-named inputs.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Ordinary MDL graphs: the root node becomes the node of an explicit graph output, graph
// instances get output bridgings, and inputs are named after the first operand of the node
// they expose.
class QLMFormatUpdater202204MDLOutput : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
