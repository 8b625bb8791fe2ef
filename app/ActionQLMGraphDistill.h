#pragma once

#include "app/QLMGraphAction.h"

namespace Vornik {

// Distils the material of one MDL graph of a QLM package to a target material model and
// writes the baked maps as image files.
class ActionQLMGraphDistill : public QLMGraphAction
{
public:
    static constexpr const char* defaultTarget = "ue4";

    ActionQLMGraphDistill();

    QString name() const override;

protected:
    void logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent) override;
    void addOptions(QCommandLineParser& parser) override;
    int readOptions(const QCommandLineParser& parser) override;

private:
    std::unique_ptr<QCommandLineOption> targetOption;
    // Any text is accepted here; an unknown target shows when the action runs.
    QString target;
};

} // namespace Vornik
