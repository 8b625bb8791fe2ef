/*
 * Shows a progress text, checks that an engine back end is bound, and links the assembly for that
 * engine's platform.
 */
#include "rendering/graph/QLMGraphProxyLink.h"

#include "core/log/Log.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "rendering/graph/Linking.h"
#include "rendering/graph/MainThreadProgressTask.h"

#include <QCoreApplication>

namespace Dyx::DataRendering {

LinkedBuffer linkForCurrentEngine(const std::string& assembly)
{
    const MainThreadProgressTask progress(QCoreApplication::translate("QLMGraphProxy::Data", "Linking..."), 0.05f);
    // Asking an unbound back end for its platform would dereference nothing.
    if (!Engine::DynLoad::isBackEndBound()) {
        static const Zelk::Core::Log::ChannelLogger logger("Linker");
        logger.warning(QStringLiteral("Linking failed: no engine back end is started"));
        return {};
    }
    const auto engineId = QuelmEngineIDEnum(Engine::getCurrentEngineId());
    // Only the buffer is kept; the rest of the link result, its handle included, is destroyed at
    // the end of this statement.
    return linkAssembly(assembly, engineId).buffer;
}

} // namespace Dyx::DataRendering
