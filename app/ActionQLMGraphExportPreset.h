#pragma once
// The command that saves one MDL graph of a QLM package as a material preset module.

#include "app/QLMGraphAction.h"

namespace Vornik {

// Turns one MDL graph of a QLM package into a material preset saved as an MDL module.
class ActionQLMGraphExportPreset : public QLMGraphAction
{
public:
    ActionQLMGraphExportPreset();

    QString name() const override;
    QString description() const override;

protected:
    bool executeOnPackages(Services* services, Zelk::IRay::Context*& context,
                           const Zelk::Core::Log::ChannelLogger& channel,
                           const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages) override;
};

} // namespace Vornik
