/*
 * Builds the sentence that says which element was passed over, where it stands and what could
 * stand there instead. The endings are tried in order (a repeated element, a near name, no names
 * at all, a short list) and the first that fits completes the sentence.
 */
#include "package/io/importers/SkippedElementLine.h"

#include "package/io/importers/ElementPlace.h"

#include "core/text/NearNames.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Dyx::Core::QLMImporter", text);
}

// The names a, b, c with "or" as last give "'a', 'b' or 'c'". One name is just quoted, and an
// empty list gives an empty string.
QString quotedList(const QStringList& names, const QString& last)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << u'\'' + name + u'\'';
    if (quoted.size() < 2)
        return quoted.join(QString());
    const QString tail = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + u' ' + last + u' ' + tail;
}

// The names shown when none is near: enough to choose from, not a page.
constexpr qsizetype listedNames = 12;

} // namespace

QString skippedElementLine(const Data::XmlDataReader::SkippedElement& element, QIODevice& device)
{
    QString text = element.repeated ? tr("element '%1' is given twice in '%2'").arg(element.name, element.parent)
                                    : tr("element '%1' is no element of '%2'").arg(element.name, element.parent);
    if (const QString place = describeElementPlace(device, element.line, element.column); !place.isEmpty())
        text += tr(", in %1").arg(place);
    if (element.repeated)
        return text + tr(": each element is read once, and the second copy would be lost");
    if (const QStringList near = Core::nearNames(element.name, element.known); !near.isEmpty())
        return text + tr(": did you mean %1?").arg(quotedList(near, tr("or")));
    if (element.known.isEmpty())
        return text + tr(", which holds no elements");
    if (element.known.size() <= listedNames)
        return text + tr(": it holds %1").arg(quotedList(element.known, tr("and")));
    // More than 12 names and none of them near: the sentence ends without a list.
    return text;
}

} // namespace Zelk::QLMDataControl
