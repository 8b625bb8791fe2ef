#pragma once
// Raises the format version to 1.1.0.202501 and changes nothing else.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Raises the format version to 1.1.0.202501; baker settings are brought up to date when a
// package is saved again, not here.
class QLMFormatUpdater202501 : public VersionStepFormatUpdater
{
public:
    explicit QLMFormatUpdater202501(const UpdaterRecord& record);
};

} // namespace Zelk::QLMDataControl
