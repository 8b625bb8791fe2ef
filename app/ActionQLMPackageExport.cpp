#include "app/ActionQLMPackageExport.h"

namespace Vornik {

QString ActionQLMPackageExport::name() const
{
    return QStringLiteral("qlm-pkg-export");
}

// The action takes only the common options.
void ActionQLMPackageExport::logExtraParameters(const Zelk::Core::Log::ChannelLogger&, const QString&)
{
}

void ActionQLMPackageExport::addOptions(QCommandLineParser&)
{
}

int ActionQLMPackageExport::readOptions(const QCommandLineParser&)
{
    return Ready;
}

} // namespace Vornik
