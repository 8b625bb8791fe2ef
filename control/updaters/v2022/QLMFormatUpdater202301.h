#pragma once
// Raises the format version to 1.1.0.202301, from which engine version 9 data may appear.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// Raises the format version to 1.1.0.202301: packages from here on may hold engine
// version 9 data, which older readers must refuse. The text is left as it is.
class QLMFormatUpdater202301 : public VersionStepFormatUpdater
{
public:
    explicit QLMFormatUpdater202301(const UpdaterRecord& record);
};

} // namespace Zelk::QLMDataControl
