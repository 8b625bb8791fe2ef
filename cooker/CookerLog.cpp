#include "cooker/CookerLog.h"

#include <QCoreApplication>

namespace Zelk::Cooker {

QString tr(const char* text)
{
    // Its line ends are the message's own: outside text put in later keeps its escapes.
    return Core::Log::ownLines(QCoreApplication::translate("Zelk::Cooker::GraphCooker", text));
}

} // namespace Zelk::Cooker
