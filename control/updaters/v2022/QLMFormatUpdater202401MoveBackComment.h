#pragma once
// Moves comments without a visible frame by (2, 20) so they stay where they were seen.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Comments are painted differently from this version on: every comment without
// "isFrameVisible" moves by (2, 20) to stay where it was seen.
class QLMFormatUpdater202401MoveBackComment : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
