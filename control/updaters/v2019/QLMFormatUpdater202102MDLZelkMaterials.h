#pragma once
// Follows seven of our own MDL materials to "::zelk::materials::atelion".

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Seven MDL materials of our own moved below "::zelk::materials::atelion": every attribute
// value equal to an old material path takes the new one.
class QLMFormatUpdater202102MDLZelkMaterials : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
