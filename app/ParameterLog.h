#pragma once
// Logs a header and one indented line per entry of a list.

#include <QString>
#include <QStringList>

namespace Zelk::Core::Log {
class ChannelLogger;
}

namespace Vornik {

// Logs the header, then one line per entry made of the entry indent and the entry;
// nothing at all when the list is empty.
void logParameterList(const Zelk::Core::Log::ChannelLogger& channel, const QString& header,
                      const QStringList& entries, const QString& entryIndent);

} // namespace Vornik
