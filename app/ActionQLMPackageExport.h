#pragma once
// The command that exports a whole QLM package as one MDL module file.

#include "app/QLMAction.h"

#include <QCommandLineOption>

#include <memory>

namespace Vornik {

// Exports a whole QLM package as one MDL module file.
class ActionQLMPackageExport : public QLMAction
{
public:
    QString name() const override;
    QString description() const override;

protected:
    void logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent) override;
    void addOptions(QCommandLineParser& parser) override;
    int readOptions(const QCommandLineParser& parser) override;
    bool executeOnPackages(Services* services, Zelk::IRay::Context*& context,
                           const Zelk::Core::Log::ChannelLogger& channel,
                           const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages) override;

private:
    std::unique_ptr<QCommandLineOption> graphUrlOption;
};

} // namespace Vornik
