#include "rendering/EngineCallbacks.h"

#include "core/Log.h"

namespace Dyx::DataRendering {

namespace {
const Zelk::Core::Log::ChannelLogger logChannel("QuelmEngine");
}

void onQuelmCallbackOutOfMemory(QuelmContext_*, int32_t videoMemory)
{
    logChannel.warning(videoMemory != 0 ? QStringLiteral("Out of Video Memory") : QStringLiteral("Out of System Memory"));
}

void onQuelmCallbackError(QuelmHandle_*, QuelmContext_*, uint64_t wordCount, const uint32_t* words, const char* message)
{
    QString text = QStringLiteral("Error during rendering");
    if (message)
        text += QStringLiteral(" (%1)").arg(QString::fromUtf8(message));
    if (words) {
        text += QStringLiteral(" - Additional data: ");
        for (uint64_t i = 0; i < wordCount; ++i)
            text += QStringLiteral("0x%1 ").arg(words[i], 8, 16, QLatin1Char('0'));
    }
    logChannel.error(text);
}

} // namespace Dyx::DataRendering
