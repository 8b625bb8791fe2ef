#pragma once
// Turns the flat options of resources, MDL graphs and URL entries into a "/"-split tree.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// The flat "options" of resources, scene resources, MDL graphs and options-by-URL entries
// become a hierarchical "tree": option names are paths split at "/".
class QLMFormatUpdater201804 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
