#include "package/content/edits/MimeDataFiles.h"

#include <QMimeData>
#include <QUrl>

namespace Zelk::QLMData {

QStringList localFilesFromMimeData(const QMimeData& mimeData)
{
    QStringList paths;
    if (!mimeData.hasFormat(QStringLiteral("text/uri-list")))
        return paths;
    for (const QUrl& url : mimeData.urls())
        if (url.scheme() == QLatin1String("file"))
            paths.append(url.toLocalFile());
    return paths;
}

bool mimeDataHasPackageFile(const QMimeData& mimeData)
{
    for (const QString& path : localFilesFromMimeData(mimeData))
        if (path.endsWith(QLatin1String(".qlm"), Qt::CaseSensitive))
            return true;
    return false;
}

} // namespace Zelk::QLMData
