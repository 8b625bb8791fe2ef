/*
 * Hands a fixed set of texts to the version step base class and adds no behaviour of its own.
 */
#include "control/updaters/v2017/QLMFormatUpdater201801.h"

namespace Zelk::QLMDataControl {

namespace {

const FormatUpdaterTexts format201801Texts{
    "Dyx::Core::QLMFormatUpdater201801",
    nullptr,
    "New format version for QA 2018.1",
    "New format version for QA 2018.1",
    nullptr,
};

} // namespace

QLMFormatUpdater201801::QLMFormatUpdater201801(const UpdaterRecord& record)
    : VersionStepFormatUpdater(record, format201801Texts)
{
}

} // namespace Zelk::QLMDataControl
