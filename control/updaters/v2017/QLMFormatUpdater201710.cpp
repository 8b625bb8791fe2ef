/*
 * Renames misspelt element tags below the package element of a document. The transform step finds
 * that element, lets a recursive walk rename matching descendants in place, and uses the number of
 * renames both for its notice and for its result, true when something changed. Attributes are not
 * touched.
 */
#include "control/updaters/v2017/QLMFormatUpdater201710.h"

#include "core/messages/Msg.h"
#include "control/updaters/packages/PackageDom.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format201710Context = "Dyx::Core::QLMFormatUpdater201710";

// Renames below parent, every element visited whether renamed or not; depth is bounded by
// the frame's nesting limit.
int fixTypos(const QDomElement& parent)
{
    static const QString misspeltPrefix = QStringLiteral("connexion");
    static const QString misspeltSize = QStringLiteral("physicaSize");
    int count = 0;
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag.startsWith(misspeltPrefix)) {
            // The prefix test covers singular and plural alike: "connexions" becomes
            // "connections".
            child.setTagName(QString(tag).replace(QLatin1Char('x'), QLatin1String("ct")));
            ++count;
        } else if (tag == misspeltSize) {
            child.setTagName(QStringLiteral("physicalSize"));
            ++count;
        }
        // Runs after a possible rename; the handle still refers to the same node, so its children
        // stay reachable under the new tag.
        count += fixTypos(child);
    }
    return count;
}

} // namespace

QString QLMFormatUpdater201710::name() const
{
    return QCoreApplication::translate(format201710Context, "Fix some typos for attributes and connections");
}

QString QLMFormatUpdater201710::description() const
{
    return QCoreApplication::translate(format201710Context, "Fix typo 'physicaSize', 'connexion' and 'connexions'");
}

bool QLMFormatUpdater201710::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                       Core::ProgressCB*) const
{
    const QDomElement package = PackageDom(&document).packageElement();
    // A document without a package element counts as zero corrections, so it is reported as
    // unchanged.
    const int count = package.isNull() ? 0 : fixTypos(package);
    if (count != 0 && message)
        message->addChild(QStringLiteral("%1 member value have been modified").arg(count), Core::Msg::Notice);
    return count != 0;
}

} // namespace Zelk::QLMDataControl
