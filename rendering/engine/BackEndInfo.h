#pragma once
// One usable back end as listed, with the texts by which it is shown to a user.

#include "quelm/QuelmEngineApi.h"

#include <QString>

namespace Dyx::Engine::DynLoad {

// One usable back end as listed, with the texts by which it is shown to a user.
struct BackEndInfo
{
    QString path;
    // As a probe returned it: its texts live as long as the process.
    QuelmVersion_ version{};
    // Found by scanning the engines folder, not taken from the remembered ones.
    bool fromEnginesDirectory = false;

    // The API version is recent enough and the linker generates code for its platform.
    bool isCompatible() const;
    // Compares (major, minor, patch).
    bool isOlderThan(const BackEndInfo& other) const;
    // Not older than the oldest version that an engine identifier may resolve to.
    bool isRecentEnough() const;

    QString versionText() const;
    QString kindDescription() const;
    QString hexCodeText() const;
    QString engineName() const;
};

// The file-name part of a path.
QString fileNameOf(const QString& path);

} // namespace Dyx::Engine::DynLoad
