/*
 * Passes its record and texts to the version step base class, which decides what happens to a
 * package; nothing is converted here.
 */
#include "control/updaters/v2022/QLMFormatUpdater202501.h"

namespace Zelk::QLMDataControl {

namespace {

const FormatUpdaterTexts format202501Texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202501",
    nullptr,
    "Update to version 15.0.",
    "Bakers settings are updated when resaved.",
    nullptr,
};

} // namespace

QLMFormatUpdater202501::QLMFormatUpdater202501(const UpdaterRecord& record)
    : VersionStepFormatUpdater(record, format202501Texts)
{
}

} // namespace Zelk::QLMDataControl
