#pragma once
// Copies an exporter's and the runtime's log lines into an export's root message.

#include "core/log/Log.h"

#include <QSharedPointer>
#include <QString>

namespace Zelk::Core {
class Msg;
}

namespace Dyx::MDLDataControl {

// Copies the log messages of one exporter channel and of every channel starting with
// "IRay" into an export's root message, as children in delivery order (information 2,
// warning 3, error 4, other levels 0). The root message's own type is left alone.
class QLMARExporterErrors : public Zelk::Core::Log::AbstractDelegate
{
public:
    QLMARExporterErrors(QSharedPointer<Zelk::Core::Msg> parent, QString exporterChannel);

    void message(int level, const QString& channel, const QString& text) override;

private:
    QSharedPointer<Zelk::Core::Msg> parent;
    QString exporterChannel;
};

// Collects for the guard's lifetime; the package exporter's channel unless told otherwise.
class ScopedPushQLMARExporterLogDelegate : public Zelk::Core::Log::ScopedPushLogDelegate
{
public:
    explicit ScopedPushQLMARExporterLogDelegate(const QSharedPointer<Zelk::Core::Msg>& parent,
                                                const QString& exporterChannel = QStringLiteral("MDL Exporter"));
};

} // namespace Dyx::MDLDataControl
