/*
 * Collects the URLs of a package's graphs by visiting its content, then shortens that list into
 * one line of quoted text.
 */
#include "control/qlm/urls/PackageGraphList.h"

#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/values/PackageContentUtilities.h"
#include "package/content/Package.h"
#include "package/content/graphs/Graph.h"

#include <QStringList>

#include <algorithm>

namespace Zelk::QLMDataControl {

QStringList compositingGraphUrls(const QLMData::Content::Package& package)
{
    QStringList urls;
    visitPackageContent(&package, [&](const Data::BaseObject* object) {
        if (dynamic_cast<const QLMData::Content::Graph*>(object))
            urls << PkgUrl::fromObject(object).section(QLatin1Char('?'), 0, 0);
        return true;
    });
    return urls;
}

QString listedCompositingGraphs(const QLMData::Content::Package& package, qsizetype shown)
{
    const QStringList urls = compositingGraphUrls(package);
    QStringList quoted;
    for (qsizetype i = 0; i < std::min(shown, urls.size()); ++i)
        quoted << QStringLiteral("'%1'").arg(urls[i]);
    QString text = quoted.join(QStringLiteral(", "));
    // With 23 graphs and shown at 20, the text ends in " and 3 more".
    if (urls.size() > shown)
        text += QStringLiteral(" and %1 more").arg(urls.size() - shown);
    return text;
}

} // namespace Zelk::QLMDataControl
