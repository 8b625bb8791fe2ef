#pragma once

#include "app/QLMGraphAction.h"

namespace Vornik {

// Turns one MDL graph of a QLM package into a material preset saved as an MDL module.
class ActionQLMGraphExportPreset : public QLMGraphAction
{
public:
    ActionQLMGraphExportPreset();

    QString name() const override;
};

} // namespace Vornik
