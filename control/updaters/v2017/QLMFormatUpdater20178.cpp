/*
 * Deletes four fixed children of the package element and the "content" child of the graphs below
 * it. The package members are removed directly, then a recursive walk follows "content" and
 * "group" elements down to the graphs. Each step reports whether it removed something, and the
 * combined flag becomes the result, false when there is no package.
 */
#include "control/updaters/v2017/QLMFormatUpdater20178.h"

#include "control/updaters/packages/PackageDom.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format20178Context = "Dyx::Core::QLMFormatUpdater20178";

bool removeChildElement(QDomElement element, const QString& tagName)
{
    // Takes out the first child of that name only. The element is passed by value, but a
    // QDomElement is a handle, so the removal acts on the shared document.
    const QDomElement child = element.firstChildElement(tagName);
    if (child.isNull())
        return false;
    element.removeChild(child);
    return true;
}

// Graphs are reached from the package through "content" and "group" elements only.
bool removeGraphContent(const QDomElement& parent)
{
    bool changed = false;
    // A graph loses its own child, never its place among its siblings, so stepping on from it
    // stays valid.
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("graph"))
            changed |= removeChildElement(child, QStringLiteral("content"));
        else if (tag == QLatin1String("content") || tag == QLatin1String("group"))
            changed |= removeGraphContent(child);
    }
    return changed;
}

} // namespace

QString QLMFormatUpdater20178::name() const
{
    return QCoreApplication::translate(format20178Context, "Remove some unused members in 'package' and 'graph'.");
}

QString QLMFormatUpdater20178::description() const
{
    return QCoreApplication::translate(format20178Context,
                                       "Remove unused <content/> member in <graph>; and <packageType>, "
                                       "<plateform>, <author> and <configurations> in <package>");
}

bool QLMFormatUpdater20178::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                      Core::ProgressCB*) const
{
    const QDomElement package = PackageDom(&document).packageElement();
    if (package.isNull())
        return false;
    bool changed = false;
    // The tags must be spelled as they stand in the document. The |= operator evaluates its right
    // side even when changed is already true, so no removal is skipped.
    for (const char* tag : {"packageType", "plateform", "author", "configurations"})
        changed |= removeChildElement(package, QString::fromLatin1(tag));
    changed |= removeGraphContent(package);
    return changed;
}

} // namespace Zelk::QLMDataControl
