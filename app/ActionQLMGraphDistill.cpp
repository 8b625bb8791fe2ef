#include "app/ActionQLMGraphDistill.h"

#include "core/Log.h"

#include <QCommandLineParser>

namespace Vornik {

ActionQLMGraphDistill::ActionQLMGraphDistill()
    : QLMGraphAction(
          QT_TR_NOOP("The Path of the QLM Graph to distill (relative to the package root (Ex: \"myFolder/myGraphId\")"))
{
}

QString ActionQLMGraphDistill::name() const
{
    return QStringLiteral("qlm-graph-distill");
}

void ActionQLMGraphDistill::logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent)
{
    QLMGraphAction::logExtraParameters(channel, indent);
    channel.info(indent + QStringLiteral("Target: %1").arg(target));
}

void ActionQLMGraphDistill::addOptions(QCommandLineParser& parser)
{
    QLMGraphAction::addOptions(parser);
    targetOption = std::make_unique<QCommandLineOption>(
        QStringList{QStringLiteral("target")},
        QObject::tr("The target of the distillation. Available targets: diffuse, diffuse_glossy, ue4(default). "),
        QObject::tr("target"), QString());
    parser.addOption(*targetOption);
}

int ActionQLMGraphDistill::readOptions(const QCommandLineParser& parser)
{
    QLMGraphAction::readOptions(parser);
    target = parser.value(*targetOption);
    if (target.isEmpty())
        target = QString::fromLatin1(defaultTarget);
    return Ready;
}

} // namespace Vornik
