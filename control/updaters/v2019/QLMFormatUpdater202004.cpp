/*
 * Moves gradient filter nodes to a single colour gradient by editing their parameter arrays in
 * place. transform picks the nodes, updateGradient drops the alpha arrays and walks the keys of
 * the colour arrays, and resetMidpoints clears the midpoints of one key. What resetMidpoints
 * reports is gathered over all keys of a node and decides whether that node gets an "interpmode"
 * parameter.
 */
#include "control/updaters/v2019/QLMFormatUpdater202004.h"

#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

// Resets every midpoint of one gradient key to 0; true when one read exactly "0.5".
bool resetMidpoints(const QDomElement& cell)
{
    bool half = false;
    const QDomElement parameters = cell.firstChildElement(QStringLiteral("parameters"));
    // From the first "parameter" on, every following sibling, whatever its name.
    for (QDomNode node = parameters.firstChildElement(QStringLiteral("parameter")); !node.isNull();
         node = node.nextSibling()) {
        // A sibling that is not an element converts to a null element, which has no paramValue to
        // reset.
        const QDomElement parameter = node.toElement();
        if (childValue(parameter, QStringLiteral("name")) != QLatin1String("midpoint"))
            continue;
        QDomElement value = parameter.firstChildElement(QStringLiteral("paramValue"))
                                .firstChildElement(QStringLiteral("constantValueFloat1"));
        if (value.isNull())
            continue;
        // The old value has to be tested before it is overwritten. The comparison is on text, so
        // "0.50" is reset as well but does not count as a half.
        if (value.attribute(QStringLiteral("v")) == QLatin1String("0.5"))
            half = true;
        value.setAttribute(QStringLiteral("v"), QStringLiteral("0"));
    }
    return half;
}

// Looks at every array first and adds the parameter at the end, so a node gets at most one
// "interpmode" here however many keys had 0.5. Keys with midpoints 0.5 and 0.3 both end at 0, and
// the first one alone causes the parameter to be added.
void updateGradient(QDomElement node, QDomElement arrays)
{
    bool half = false;
    QDomNode next;
    for (QDomNode child = arrays.firstChildElement(QStringLiteral("paramsArray")); !child.isNull(); child = next) {
        // Fetched before the child may be removed, because a removed node no longer has a next
        // sibling to continue from.
        next = child.nextSibling();
        const QString name = childValue(child.toElement(), QStringLiteral("name"));
        if (name == QLatin1String("gradientalpha")) {
            arrays.removeChild(child);
        } else if (name == QLatin1String("gradientrgba")) {
            const QDomElement cells = child.firstChildElement(QStringLiteral("paramsArrayCells"));
            // The call stands to the left of "|| half" on purpose: with the operands swapped, the
            // first 0.5 would short-circuit the rest and leave later keys with their old
            // midpoints.
            for (QDomNode cell = cells.firstChildElement(QStringLiteral("paramsArrayCell")); !cell.isNull();
                 cell = cell.nextSibling())
                half = resetMidpoints(cell.toElement()) || half;
        }
    }
    QDomElement parameters = node.firstChildElement(QStringLiteral("parameters"));
    // Only the new parameter depends on this test; the removals and resets above stand either way.
    if (!half || parameters.isNull())
        return;
    QDomElement parameter = appendElement(parameters, QStringLiteral("parameter"));
    appendLeaf(parameter, QStringLiteral("name"), QStringLiteral("interpmode"));
    appendLeaf(parameter, QStringLiteral("relativeTo"), QStringLiteral("0"));
    appendLeaf(appendElement(parameter, QStringLiteral("paramValue")), QStringLiteral("constantValueInt32"),
               QStringLiteral("1"));
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202004::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202004",
    "Dyx::Core::QLMFormatUpdater202004",
    "Remove separate alpha gradient arrays.",
    "Remove unsupported 'gradientalpha' arrays from 'gradient' nodes",
    "The export options have been changed successfully",
};

bool QLMFormatUpdater202004::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    bool changed = false;
    for (const QDomElement& node : elementsNamed(document, QStringLiteral("compFilter"))) {
        if (childValue(node, QStringLiteral("filter")) != QLatin1String("gradient"))
            continue;
        const QDomElement arrays = node.firstChildElement(QStringLiteral("paramsArrays"));
        if (arrays.isNull())
            continue;
        // A gradient node with array parameters counts as changed, whatever follows.
        updateGradient(node, arrays);
        changed = true;
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
