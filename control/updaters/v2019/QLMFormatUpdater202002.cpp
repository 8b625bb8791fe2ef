/*
 * Walks the "paraminput" elements of the document and appends a zero default to those of type 1 or
 * 2, with the constant's tag and number of components chosen by the type.
 */
#include "control/updaters/v2019/QLMFormatUpdater202002.h"

#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

const FormatUpdaterTexts QLMFormatUpdater202002::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202002",
    "Dyx::Core::QLMFormatUpdater202002",
    "Support default color for image inputs.",
    "Add a 'defaultValue' element with a 'constantValueFloat1/4' attribute on color or grayscale 'paraminput'",
    "The export options have been changed successfully",
};

bool QLMFormatUpdater202002::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    bool changed = false;
    // The loop variable is a non-const copy, yet it refers to the same node as the document, so
    // what is appended to it becomes part of the document.
    for (QDomElement input : elementsNamed(document, QStringLiteral("paraminput"))) {
        const QString type = childValue(input, QStringLiteral("type"));
        const bool colour = type == QLatin1String("1");
        if (!colour && type != QLatin1String("2"))
            continue;
        // An existing default is not looked for: every such input gets one more.
        appendLeaf(appendElement(input, QStringLiteral("defaultValue")),
                   colour ? QStringLiteral("constantValueFloat4") : QStringLiteral("constantValueFloat1"),
                   colour ? QStringLiteral("0 0 0 0") : QStringLiteral("0"));
        // Reached only after an element was added, so a document whose inputs all have other types
        // is reported as unchanged.
        changed = true;
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
