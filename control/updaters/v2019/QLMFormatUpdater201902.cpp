#include "control/updaters/v2019/QLMFormatUpdater201902.h"

#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

const FormatUpdaterTexts QLMFormatUpdater201902::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater201902",
    "Dyx::Core::QLMFormatUpdater201902",
    "Support numeric input nodes.",
    "Add a new boolean attribute 'isConnectable' on 'paraminput' to indicate whether it's a tweak or an input node.",
    "The export options have been changed successfully",
};

bool QLMFormatUpdater201902::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                       Core::ProgressCB*) const
{
    bool changed = false;
    for (const QDomElement& input : elementsNamed(document, QStringLiteral("paraminput"))) {
        const QString type = childValue(input, QStringLiteral("type"));
        if (type != QLatin1String("1") && type != QLatin1String("2"))
            continue;
        appendLeaf(input, QStringLiteral("isConnectable"), QStringLiteral("1"));
        changed = true;
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
