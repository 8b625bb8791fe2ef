#pragma once
// Renames the vector component accessor signatures that changed with the MDL runtime of 2020.0.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// MDL SDK 2020.0 signatures of the component accessors of the vector types.
class QLMFormatUpdater202005MDLSDK20200000 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
