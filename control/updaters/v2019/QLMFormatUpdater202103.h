#pragma once
// Gives compositing input nodes the six common node parameters, relative to the parent.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Input nodes of compositing graphs get the six common node parameters they lack, with
// their defaults, and those six are marked relative to the parent ("relativeTo" 1).
class QLMFormatUpdater202103 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
