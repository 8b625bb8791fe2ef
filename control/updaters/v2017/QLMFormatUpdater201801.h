#pragma once
// Marks the format version 1.1.0.201801 and changes nothing.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Changes nothing: it only marks the format version 1.1.0.201801. Silent, so it neither
// reads nor writes the package text.
class QLMFormatUpdater201801 : public VersionStepFormatUpdater
{
public:
    explicit QLMFormatUpdater201801(const UpdaterRecord& record);
};

} // namespace Zelk::QLMDataControl
