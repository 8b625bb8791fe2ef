#pragma once
// Gives model graphs an explicit scene-tree output node fed by the root.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Model graphs deliver their result through an explicit scene-tree output node: one is
// added 180 to the right of the root node, fed by its first output, and named by a new
// graph output.
class QLMFormatUpdater202203StructureOutputNode : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
