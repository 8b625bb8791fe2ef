#pragma once
// Moves library graph instances from the old hierarchy to one package per graph (1.1.0.11000).

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// Before 1.1.0.11000 packages instantiated library graphs by paths in one hierarchy and
// depended on five library packages; since then each graph lives in a package of its own.
// Removes the five dependencies, adds one dependency (with a new uid) per package that now
// holds an instantiated graph, and points the instances at "pkg://<graph>?dependency=<uid>".
class QLMFormatUpdater11000 : public FormatUpdater
{
public:
    using FormatUpdater::FormatUpdater;

    QString name() const override;
    QString description() const override;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
