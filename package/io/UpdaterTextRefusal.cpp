/*
 * Screens package text before a DOM parser sees it: a count check over the raw bytes comes first,
 * then a token stream tracks element depth and entity growth and stops at the first breach.
 */
#include "package/io/UpdaterTextRefusal.h"

#include "core/xml/XmlCountBound.h"
#include "core/xml/XmlEntityBudget.h"
#include "package/io/PackageCounts.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace Zelk::QLMDataControl {

std::optional<TextRefusal> updaterTextRefusal(const QByteArray& text, int maxDepth)
{
    QXmlStreamReader scan(text);
    if (!Core::checkCountBounds(scan, text, QLMData::PackageCounts::vocabulary()))
        return TextRefusal{scan.errorString()};
    int depth = 0;
    while (!scan.atEnd()) {
        const QXmlStreamReader::TokenType token = scan.readNext();
        // The depth rises only on a start tag, as the && ends early for other tokens; with
        // maxDepth 2 the third nested element is refused.
        const bool tooDeep = token == QXmlStreamReader::StartElement && ++depth > maxDepth;
        if (tooDeep || (token == QXmlStreamReader::DTD && !Core::checkEntityExpansion(scan, text)))
            return TextRefusal{
                tooDeep ? QCoreApplication::translate("Xml", "Elements nested deeper than %1 levels").arg(maxDepth)
                        : scan.errorString(),
                int(scan.lineNumber()), int(scan.columnNumber())};
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return std::nullopt;
}

} // namespace Zelk::QLMDataControl
