#pragma once
// Whether a path no alias covers is stored relative to a reference folder.

#include <QString>

#include <cstdint>

namespace Zelk::Core {

// Decides whether a path that no alias covers is stored relative to a reference folder.
struct FilePathMgr
{
    // 0: store paths inside the reference folder relative to it; otherwise leave them unchanged.
    int32_t keepAbsoluteInside = 0;
    // 0: store paths outside the reference folder relative to it; otherwise leave them unchanged.
    int32_t keepAbsoluteOutside = 0;

    QString toStoredPath(const QString& path, const QString& referenceFolder) const;
};

} // namespace Zelk::Core
