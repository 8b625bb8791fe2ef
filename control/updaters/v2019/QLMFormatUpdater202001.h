#pragma once
// Marks the 2020.01 data format of scene resources, rewriting their databases' documents.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Marks the step to the 2020.01 data format of scene resources: a package holding a scene
// resource with a database is written back in the serialised form of its document; no
// element changes.
class QLMFormatUpdater202001 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
