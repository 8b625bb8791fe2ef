/*
 * Hands the updater record and a fixed set of texts to the version step base class; no code here
 * touches the document itself.
 */
#include "control/updaters/v2022/QLMFormatUpdater202301.h"

namespace Zelk::QLMDataControl {

namespace {

const FormatUpdaterTexts format202301Texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202301",
    nullptr,
    "Support new engine v9 data.",
    "Increase the format number to prevent packages from being opened with older versions, as they can contain new "
    "data relative to the engine v9.",
    nullptr,
};

} // namespace

QLMFormatUpdater202301::QLMFormatUpdater202301(const UpdaterRecord& record)
    : VersionStepFormatUpdater(record, format202301Texts)
{
}

} // namespace Zelk::QLMDataControl
