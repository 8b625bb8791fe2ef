#include "core/versions/Version.h"

namespace Zelk::Core {

QString versionToString(const Version& version)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version.numbers[0])
        .arg(version.numbers[1])
        .arg(version.numbers[2])
        .arg(version.numbers[3]);
}

} // namespace Zelk::Core
