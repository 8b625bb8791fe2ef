#include "control/updaters/v2019/QLMFormatUpdater202104.h"

#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

namespace {

const FormatUpdaterTexts format202104Texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202104",
    nullptr,
    "Rename model graph node",
    "Change structure node tag from `mdl_node_implementation_structure_instance` to "
    "`mdl_node_implementation_mdl_instance`",
    "The export options have been changed successfully",
};

} // namespace

QLMFormatUpdater202104::QLMFormatUpdater202104(const UpdaterRecord& record)
    : TranslatedFormatUpdater(record, format202104Texts)
{
}

bool QLMFormatUpdater202104::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    const QList<QDomElement> nodes =
        UpdaterDom::elementsNamed(document, QStringLiteral("mdl_node_implementation_structure_instance"));
    for (QDomElement node : nodes)
        node.setTagName(QStringLiteral("mdl_node_implementation_mdl_instance"));
    return !nodes.isEmpty();
}

} // namespace Zelk::QLMDataControl
