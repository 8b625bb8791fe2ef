#pragma once
// Follows the renaming of three library PBR packages in dependencies and instance paths.

#include "control/updaters/framework/FormatUpdater.h"
#include "control/updaters/packages/PackageDom.h"

namespace Zelk::QLMDataControl {

// Three library PBR packages were renamed: their dependency file names and the instance
// paths naming their graphs follow.
class QLMFormatUpdater15284ChangeUrls : public FormatUpdater
{
public:
    using FormatUpdater::FormatUpdater;

    QString name() const override;
    QString description() const override;

    static PackageDom::Rules fileUrlRules();
    static PackageDom::Rules instanceUrlRules();

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
