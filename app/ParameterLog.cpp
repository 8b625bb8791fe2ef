/*
 * Everything goes out at info level, in list order; the empty check comes first so that no header
 * stands alone.
 */
#include "app/ParameterLog.h"

#include "core/log/Log.h"

namespace Vornik {

void logParameterList(const Zelk::Core::Log::ChannelLogger& channel, const QString& header,
                      const QStringList& entries, const QString& entryIndent)
{
    if (entries.isEmpty())
        return;
    channel.info(header);
    for (const QString& entry : entries)
        channel.info(entryIndent + entry);
}

} // namespace Vornik
