#include "app/EngineScope.h"

#include "app/Services.h"
#include "core/Log.h"

#include <QFileInfo>

namespace Vornik {

namespace {
const Zelk::Core::Log::ChannelLogger logChannel("App");
}

EngineScope::EngineScope(Services* services, const QString& engineId)
    : services(services)
{
    QString file;
    if (QFileInfo(engineId).isRelative()) {
        const auto [found, version] = services->findEngine(engineId);
        if (found.isEmpty()) {
            logChannel.error(QStringLiteral("QLM Engine '%1' not found").arg(engineId));
            services->logAvailableEngines();
            return;
        }
        logChannel.info(QStringLiteral("QLM Engine '%1' found:").arg(engineId));
        logChannel.info(QStringLiteral("   File: '%1'").arg(found));
        logChannel.info(QStringLiteral("   Version: '%2'").arg(version));
        file = found;
    } else {
        file = QFileInfo(engineId).absoluteFilePath();
    }
    initialised = services->initEngine(file);
    if (initialised)
        logChannel.info(QStringLiteral("QLM Engine '%1' initialized").arg(engineId));
    else
        logChannel.error(QStringLiteral("Fail to initialize QLM Engine '%1'").arg(engineId));
}

EngineScope::~EngineScope()
{
    if (initialised)
        services->resetGraphRenders();
}

} // namespace Vornik
