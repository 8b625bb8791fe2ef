/*
 * Shifts the stored position of comment objects by 2 across and 20 down, leaving other GUI objects
 * alone. Nothing marks a comment as moved, so a second run over the same document would shift it
 * again.
 */
#include "control/updaters/v2022/QLMFormatUpdater202401MoveBackComment.h"

#include "core/xml/XmlFunctions.h"
#include "control/updaters/framework/UpdaterDom.h"

#include <QStringList>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

QString shifted(const QString& coordinate, double offset)
{
    // A part that does not read as a number counts as 0.
    return formatNumber(coordinate.toDouble() + offset);
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202401MoveBackComment::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202401MoveBackComment",
    nullptr,
    "Fix comments positions.",
    "Move every comments to compensate the position shift introduced by the new way to paint them in the graph.",
    "Comment positions have been updated successfully.",
};

bool QLMFormatUpdater202401MoveBackComment::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                                      Core::ProgressCB*) const
{
    bool changed = false;
    for (const QDomElement& object : elementsNamed(document, QStringLiteral("GUIObject"))) {
        // Only the presence of isFrameVisible counts, not its value: a comment that has the
        // element set to false is skipped too.
        if (childValue(object, QStringLiteral("type")) != QLatin1String("COMMENT") ||
            !object.firstChildElement(QStringLiteral("isFrameVisible")).isNull())
            continue;
        QDomElement gpos = Core::getChildElementByPath(object, {QStringLiteral("GUILayout"), QStringLiteral("gpos")});
        // Reading from a missing gpos is harmless: a null element gives an empty attribute, and
        // the test below drops it.
        QStringList parts = gpos.attribute(QStringLiteral("v")).split(QLatin1Char(' '));
        // Without two coordinates there is no position to shift: the comment stays.
        if (gpos.isNull() || parts.size() < 2)
            continue;
        // Only the first two parts change: in "10 20 0" they become 12 and 40, and the third is
        // written back as it was.
        parts[0] = shifted(parts[0], 2.0);
        parts[1] = shifted(parts[1], 20.0);
        gpos.setAttribute(QStringLiteral("v"), parts.join(QLatin1Char(' ')));
        changed = true;
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
