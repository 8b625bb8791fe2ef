#pragma once
// Renames the structure instance implementation of model graph nodes to the MDL instance one.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Model graph nodes: "mdl_node_implementation_structure_instance" is renamed
// "mdl_node_implementation_mdl_instance".
class QLMFormatUpdater202104 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
