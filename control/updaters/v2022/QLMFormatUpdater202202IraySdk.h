#pragma once
// Renames the 73 standard MDL function signatures that changed with the MDL runtime of 2021.1.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

#include <QHash>

namespace Zelk::QLMDataControl {

// MDL SDK 2021.1 signatures: every attribute value equal to one of 73 old signatures of
// standard MDL functions takes its new form.
class QLMFormatUpdater202202IraySdk : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

    // Old signature -> new signature, 73 rows.
    static QHash<QString, QString> signatureTable();

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
