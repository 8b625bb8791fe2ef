/*
 * Resolves an engine id or path to a file and has Services initialise it. Failure is only logged,
 * so isInitialised() tells the outcome; the destructor resets the render state just when
 * initialisation succeeded.
 */
#include "app/EngineScope.h"

#include "app/AppLog.h"
#include "app/Services.h"
#include "core/log/Log.h"

#include <QFileInfo>

namespace Vornik {

EngineScope::EngineScope(Services* services, const QString& engineId)
    : services(services)
{
    QString file;
    // An absolute path skips the lookup; a relative one such as "lib/x.so" is looked up as an id.
    if (QFileInfo(engineId).isRelative()) {
        const auto [found, version] = services->findEngine(engineId);
        if (found.isEmpty()) {
            appLog.error(QStringLiteral("QLM Engine '%1' not found").arg(engineId));
            services->logAvailableEngines();
            return;
        }
        appLog.info(QStringLiteral("QLM Engine '%1' found:").arg(engineId));
        appLog.info(QStringLiteral("   File: '%1'").arg(found));
        // arg() fills the lowest-numbered marker present, so %2 takes the version.
        appLog.info(QStringLiteral("   Version: '%2'").arg(version));
        file = found;
    } else {
        file = QFileInfo(engineId).absoluteFilePath();
    }
    QString reason;
    initialised = services->initEngine(file, reason);
    if (initialised)
        appLog.info(QStringLiteral("QLM Engine '%1' initialized").arg(engineId));
    else
        appLog.error(QStringLiteral("Fail to initialize QLM Engine '%1': %2").arg(engineId, reason));
}

EngineScope::~EngineScope()
{
    if (initialised)
        services->resetGraphRenders();
}

} // namespace Vornik
