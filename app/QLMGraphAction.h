#pragma once

#include "app/QLMAction.h"

#include <QCommandLineOption>
#include <QObject>

#include <memory>

namespace Vornik {

// A QLM action that works on one graph of the package, named by its path relative to
// the package root ("qlm-graph-url").
class QLMGraphAction : public QLMAction
{
protected:
    // The help text of the option for the exporting actions, untranslated.
    static constexpr const char* exportGraphUrlDescription =
        QT_TR_NOOP("The Path of the QLM Graph to export (relative to the package root (Ex: \"myFolder/myGraphId\")");

    // The option's help text, untranslated.
    explicit QLMGraphAction(const char* graphUrlDescription);

    void logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent) override;
    void addOptions(QCommandLineParser& parser) override;
    int readOptions(const QCommandLineParser& parser) override;

    std::unique_ptr<QCommandLineOption> graphUrlOption;
    // Empty when the option is absent.
    QString graphUrl;

private:
    const char* graphUrlDescription;
};

} // namespace Vornik
