#pragma once
// The command that exports one MDL graph of a QLM package as an MDLE file.

#include "app/QLMGraphAction.h"

namespace Vornik {

// Exports one MDL graph of a QLM package as an MDL encapsulated material file,
// "<package>_<graph>.mdle" in the output folder.
class ActionQLMGraphExportMDLE : public QLMGraphAction
{
public:
    ActionQLMGraphExportMDLE();

    QString name() const override;
    QString description() const override;

protected:
    bool executeOnPackages(Services* services, Zelk::IRay::Context*& context,
                           const Zelk::Core::Log::ChannelLogger& channel,
                           const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages) override;
};

} // namespace Vornik
