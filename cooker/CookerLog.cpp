#include "cooker/CookerLog.h"

#include <QCoreApplication>

namespace Zelk::Cooker {

QString tr(const char* text)
{
    return QCoreApplication::translate("Zelk::Cooker::GraphCooker", text);
}

} // namespace Zelk::Cooker
