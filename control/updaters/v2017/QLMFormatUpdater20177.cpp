/*
 * Flattens members that hold their value one level down: a "format" element whose child "value"
 * has v="1" becomes a "format" element with v="1" itself. The transform finds the package element,
 * and a recursive walk below it swaps elements in place and counts the swaps. That count alone
 * decides the result: with no package or no match it is 0 and the document is reported as
 * unchanged. A second run finds nothing, since the swapped elements have no "value" child left.
 */
#include "control/updaters/v2017/QLMFormatUpdater20177.h"

#include "core/messages/Msg.h"
#include "control/updaters/packages/PackageDom.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format20177Context = "Dyx::Core::QLMFormatUpdater20177";

// Prefixes cover whole families of tags, so "constantValueInt32" matches through "constantValue",
// while the other names must match exactly: "path" does, "pathway" does not.
bool isSimplifiedMember(const QString& tagName)
{
    static const QStringList prefixes{QStringLiteral("connRef"), QStringLiteral("constantValue")};
    static const QStringList names{QStringLiteral("type"),         QStringLiteral("comptype"),
                                   QStringLiteral("path"),         QStringLiteral("rootnode"),
                                   QStringLiteral("primaryInput"), QStringLiteral("format"),
                                   QStringLiteral("mipmaps"),      QStringLiteral("disabled")};
    for (const QString& prefix : prefixes)
        if (tagName.startsWith(prefix))
            return true;
    return names.contains(tagName);
}

// Replaces each matching member below parent by a bare element carrying its value; a
// member without a usable "value" is walked like any other element. Depth is bounded by
// the frame's nesting limit.
int simplifyValueElements(QDomDocument& document, QDomElement parent)
{
    int count = 0;
    QDomNode node = parent.firstChild();
    while (!node.isNull()) {
        // Taken before the swap, because a member replaced in its parent no longer has siblings to
        // continue from.
        const QDomNode next = node.nextSibling();
        QDomElement member = node.toElement();
        if (!member.isNull()) {
            const QDomElement value = isSimplifiedMember(member.tagName())
                                          ? member.firstChildElement(QStringLiteral("value"))
                                          : QDomElement();
            // An empty "v" still counts as a value; only a missing attribute sends the member down
            // the recursive branch.
            if (!value.isNull() && value.hasAttribute(QStringLiteral("v"))) {
                // The new element takes over the tag name and "v" only, and is not walked again.
                QDomElement simple = document.createElement(member.tagName());
                simple.setAttribute(QStringLiteral("v"), value.attribute(QStringLiteral("v")));
                parent.replaceChild(simple, member);
                ++count;
            } else {
                count += simplifyValueElements(document, member);
            }
        }
        node = next;
    }
    return count;
}

} // namespace

QString QLMFormatUpdater20177::name() const
{
    return QCoreApplication::translate(format20177Context, "Simplify the XML representation of various values");
}

QString QLMFormatUpdater20177::description() const
{
    return QCoreApplication::translate(format20177Context,
                                       "Remove one level of XML hierarchy to store some values, such as "
                                       "connections descriptions, parameter values, and many others");
}

bool QLMFormatUpdater20177::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                      Core::ProgressCB*) const
{
    const QDomElement package = PackageDom(&document).packageElement();
    const int count = package.isNull() ? 0 : simplifyValueElements(document, package);
    if (count != 0 && message)
        message->addChild(QStringLiteral("%1 member value have been modified").arg(count), Core::Msg::Notice);
    return count != 0;
}

} // namespace Zelk::QLMDataControl
