#include "app/QLMGraphAction.h"

#include "core/Log.h"

#include <QCommandLineParser>
#include <QObject>

namespace Vornik {

QLMGraphAction::QLMGraphAction(const char* graphUrlDescription)
    : graphUrlDescription(graphUrlDescription)
{
}

void QLMGraphAction::logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent)
{
    channel.info(indent + QStringLiteral("QLM Graph Relative Path: %1").arg(graphUrl));
}

void QLMGraphAction::addOptions(QCommandLineParser& parser)
{
    graphUrlOption = std::make_unique<QCommandLineOption>(QStringList{QStringLiteral("qlm-graph-url")},
                                                          QObject::tr(graphUrlDescription), QObject::tr("path"),
                                                          QString());
    parser.addOption(*graphUrlOption);
}

int QLMGraphAction::readOptions(const QCommandLineParser& parser)
{
    graphUrl = parser.value(*graphUrlOption);
    return Ready;
}

} // namespace Vornik
