/*
 * Renames one element tag wherever it occurs in the document, leaving the elements' children and
 * attributes in place, and reports a change when at least one was found.
 */
#include "control/updaters/v2019/QLMFormatUpdater202104.h"

#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

const FormatUpdaterTexts QLMFormatUpdater202104::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202104",
    nullptr,
    "Rename model graph node",
    "Change structure node tag from `mdl_node_implementation_structure_instance` to "
    "`mdl_node_implementation_mdl_instance`",
    "The export options have been changed successfully",
};

bool QLMFormatUpdater202104::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    const QList<QDomElement> nodes =
        UpdaterDom::elementsNamed(document, QStringLiteral("mdl_node_implementation_structure_instance"));
    // The loop copies handles, not elements, so setTagName still acts on the document itself.
    for (QDomElement node : nodes)
        node.setTagName(QStringLiteral("mdl_node_implementation_mdl_instance"));
    return !nodes.isEmpty();
}

} // namespace Zelk::QLMDataControl
