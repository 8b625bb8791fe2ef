#pragma once
// Finds the installed back ends, resolves engine identifiers to libraries and starts the chosen one.

#include "rendering/engine/BackEndInfo.h"

#include <QDir>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace Dyx::Engine::DynLoad {

// Finds the installed back ends, resolves engine identifiers to library files, remembers
// back ends used from outside the engines folder and starts the chosen one as the
// process's current back end. Stateless itself: the state is process-wide.
// Main thread only; nothing here logs, every failure is a result.
class BackEndManager
{
public:
    // "plugins/engines" among the application's folders; none when absent (never the working
    // folder, whose libraries are nobody's engines).
    std::optional<QDir> enginesDirectory() const;
    // Probed back ends of the engines folder whose names match "*quelm*blend*".
    std::map<QString, QuelmVersion_> scanEnginesDirectory() const;
    // The same for every file of a folder.
    std::map<QString, QuelmVersion_> scanDirectory(const QString& folderPath) const;

    // Absolute path of the first file named "<id>*" that is usable, compatible and recent
    // enough; a bare name is looked up in the engines folder. Empty when none qualifies.
    QString findEngineFile(const QString& id) const;
    bool isAcceptable(const QString& path) const;

    // The engines folder's compatible back ends, then the remembered ones, then the current.
    QList<BackEndInfo> listEngines();

    bool addToRecentlyUsed(const QString& path, QuelmVersion_& version);
    // Forgets a remembered back end; false when it was not remembered (or there are no
    // preferences to remember it in), which is no failure.
    [[nodiscard]] bool removeFromRecentlyUsed(const QString& path);

    // Binds the back end (an identifier is resolved first); on failure binds the current
    // one again. True when the requested back end is now current; else why not in `reason`
    // when given (no file the identifier resolves to, or why the library is not usable).
    [[nodiscard]] bool start(const QString& path, QString* reason = nullptr);
    [[nodiscard]] bool startFromSettings(const QString& defaultPath);

    // The path last stored by start; empty at start-up.
    static QString currentPath();
};

} // namespace Dyx::Engine::DynLoad
