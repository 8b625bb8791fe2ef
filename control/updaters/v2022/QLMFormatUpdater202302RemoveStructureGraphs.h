#pragma once
// Removes model graphs and the "structure" feature, warning with their names.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Model graphs are no longer supported: they are removed with the "structure" feature
// option, and a warning names the removed graphs.
class QLMFormatUpdater202302RemoveStructureGraphs : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
