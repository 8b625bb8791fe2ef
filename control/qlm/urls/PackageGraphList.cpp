#include "control/qlm/urls/PackageGraphList.h"

#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/values/PackageContentUtilities.h"
#include "package/content/Package.h"
#include "package/content/graphs/Graph.h"

#include <QStringList>

namespace Zelk::QLMDataControl {

QString listedCompositingGraphs(const QLMData::Content::Package& package, qsizetype shown)
{
    QStringList urls;
    qsizetype count = 0;
    visitPackageContent(&package, [&](const Data::BaseObject* object) {
        if (!dynamic_cast<const QLMData::Content::Graph*>(object))
            return true;
        if (count++ < shown)
            urls << QStringLiteral("'%1'").arg(PkgUrl::fromObject(object).section(QLatin1Char('?'), 0, 0));
        return true;
    });
    QString text = urls.join(QStringLiteral(", "));
    if (count > shown)
        text += QStringLiteral(" and %1 more").arg(count - shown);
    return text;
}

} // namespace Zelk::QLMDataControl
