// Engine back-end lookup and selection of the services.
#include "app/Services.h"

#include "app/AppLog.h"
#include "core/components/ComponentsTable.h"
#include "rendering/engine/EngineVersionText.h"
#include "core/log/Log.h"
#include "rendering/engine/BackEndManager.h"
#include "rendering/graph/GraphRenderManager.h"

#include <QFileInfo>

namespace Vornik {

Services::EngineList Services::getAvailableEngines()
{
    // A null pointer means not listed yet, so a search that found no engines is kept too and isn't
    // repeated; engines installed later stay unseen by this object.
    if (!engineList) {
        engineList = std::make_unique<EngineList>();
        for (const Dyx::Engine::DynLoad::BackEndInfo& info : Dyx::Engine::DynLoad::BackEndManager().listEngines())
            engineList->emplace_back(info.path, engineVersionText(info.version));
    }
    return *engineList;
}

std::pair<QString, QString> Services::findEngine(const QString& engineId)
{
    const QString resolved = Dyx::Engine::DynLoad::BackEndManager().findEngineFile(engineId);
    // Must return before the prefix test below: every path starts with an empty string, so the
    // first listed engine would match.
    if (resolved.isEmpty()) {
        // The caller lists the engines, once.
        vornikLog.info(QStringLiteral("Engine '%1' not found").arg(engineId));
        return {};
    }
    for (const auto& entry : getAvailableEngines()) {
        // A prefix test, case-sensitive, so a listed path may run on past the resolved one; the
        // first match in list order wins.
        if (entry.first.startsWith(resolved))
            return entry;
    }
    // Resolved, but absent from the cached list: empty texts again, this time without a log line.
    return {};
}

void Services::logAvailableEngines()
{
    vornikLog.info(QStringLiteral("Available Engines:"));
    // baseName() cuts at the first dot: "/x/engine.1.so" is shown as "engine".
    for (const auto& [file, version] : getAvailableEngines())
        vornikLog.info(QStringLiteral("  %1: %2 (%3)").arg(QFileInfo(file).baseName(), file, version));
}

bool Services::initEngine(const QString& engineIdOrPath, QString& reason)
{
    return Dyx::Engine::DynLoad::BackEndManager().start(engineIdOrPath, &reason);
}

void Services::resetGraphRenders()
{
    // The registry's lock is held for the lookup only; the reset runs without it.
    if (const auto manager = Zelk::Core::ComponentsTable::get<Dyx::DataRendering::GraphRenderManager>())
        manager->resetRenderStates();
}

} // namespace Vornik
