/*
 * Picks one of two settings by whether the path lies in the reference folder, then relativises or
 * returns it.
 */
#include "core/urls/FilePathMgr.h"

#include "core/urls/Url.h"

#include <QDir>

namespace Zelk::Core {

QString FilePathMgr::toStoredPath(const QString& path, const QString& referenceFolder) const
{
    if (referenceFolder.isEmpty())
        return path;
    // Only the comparison sees upper-cased drive letters; the result is built from the path as
    // given.
    const bool inside = Url::isSubPathOf(Url::upperCaseDriveLetter(path), Url::upperCaseDriveLetter(referenceFolder));
    const int32_t keepAbsolute = inside ? keepAbsoluteInside : keepAbsoluteOutside;
    return keepAbsolute == 0 ? QDir(referenceFolder).relativeFilePath(path) : path;
}

} // namespace Zelk::Core
