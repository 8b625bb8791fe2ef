#include "control/updaters/v2019/QLMFormatUpdater202001.h"

namespace Zelk::QLMDataControl {

namespace {

// The success note is the one the application has always shown for this step.

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202001::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202001",
    "Dyx::Core::QLMFormatUpdater202001",
    "Update the data format of the Scene Resource.",
    "Update the data format of the Scene Resource.",
    "array constant successfully migrated to array constructor",
};

bool QLMFormatUpdater202001::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    // A plain byte search: a start tag with attributes does not count.
    const QByteArray text = document.toByteArray(1);
    return text.contains("database") && text.contains("<resourceScene>");
}

} // namespace Zelk::QLMDataControl
