/*
 * Supplies the defaults the package importers inherit; each adds its own URL test and reading.
 */
#include "package/io/importers/ImporterBase.h"

#include <QFile>

namespace Zelk::QLMDataControl {

bool ImporterBase::isCompatible(const Core::Version&) const
{
    return true;
}

QIODevice* ImporterBase::createDevice(const QUrl& url) const
{
    if (url.scheme() != QLatin1String("file"))
        return nullptr;
    // The file is returned unopened, and nothing here keeps the pointer, so freeing it falls to
    // the caller.
    return new QFile(url.toLocalFile());
}

Core::Version ImporterBase::getVersion() const
{
    return Core::Version(3, 0, 0, 0);
}

bool ImporterBase::urlEndsWith(const QUrl& url, const QString& suffix, Qt::CaseSensitivity sensitivity)
{
    return url.toString().endsWith(suffix, sensitivity);
}

} // namespace Zelk::QLMDataControl
