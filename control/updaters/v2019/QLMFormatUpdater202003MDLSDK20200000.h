#pragma once
// Renames the operator and BSDF signatures that changed with the MDL runtime of 2020.0.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// MDL SDK 2020.0 signatures: the generic ternary, array index and array length operators
// and seven BSDFs of "df" that gained an MDL 1.5 version.
class QLMFormatUpdater202003MDLSDK20200000 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
