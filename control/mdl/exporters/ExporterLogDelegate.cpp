/*
 * Turns log messages of the accepted channels into children of a root message. The scoped guard
 * creates the delegate and hands it to its base class.
 */
#include "control/mdl/exporters/ExporterLogDelegate.h"

#include "core/messages/Msg.h"

namespace Dyx::MDLDataControl {

QLMARExporterErrors::QLMARExporterErrors(QSharedPointer<Zelk::Core::Msg> parent, QString exporterChannel)
    : parent(std::move(parent)), exporterChannel(std::move(exporterChannel))
{
}

void QLMARExporterErrors::message(int level, const QString& channel, const QString& text)
{
    // The exporter's channel must match exactly, the runtime's by its case-sensitive prefix.
    if (channel != exporterChannel && !channel.startsWith(QLatin1String("IRay")))
        return;
    Zelk::Core::Msg::Type type = Zelk::Core::Msg::Info;
    switch (level) {
    // Log information becomes Important, which keeps it apart from the unlisted levels that stay
    // Info.
    case Zelk::Core::Log::Info:
        type = Zelk::Core::Msg::Important;
        break;
    case Zelk::Core::Log::Warning:
        type = Zelk::Core::Msg::Warning;
        break;
    case Zelk::Core::Log::Error:
        type = Zelk::Core::Msg::Error;
        break;
    default:
        break;
    }
    // The parent is used without a check, so the guard needs an existing message.
    parent->children.append(QSharedPointer<Zelk::Core::Msg>::create(text, type));
}

ScopedPushQLMARExporterLogDelegate::ScopedPushQLMARExporterLogDelegate(const QSharedPointer<Zelk::Core::Msg>& parent,
                                                                       const QString& exporterChannel)
    : ScopedPushLogDelegate(QSharedPointer<Zelk::Core::Log::AbstractDelegate>(new QLMARExporterErrors(parent, exporterChannel)))
{
}

} // namespace Dyx::MDLDataControl
