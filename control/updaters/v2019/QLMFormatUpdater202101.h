#pragma once
// Renames the first "tree" child of package, graph, input and output metadata to "metadata".

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// The metadata of the package, its graphs, inputs and outputs: their first child "tree" is
// renamed "metadata". Every package has a root "package", so every document is rewritten.
class QLMFormatUpdater202101 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
