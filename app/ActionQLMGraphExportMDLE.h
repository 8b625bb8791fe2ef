#pragma once

#include "app/QLMGraphAction.h"

namespace Vornik {

// Exports one MDL graph of a QLM package as an MDL encapsulated material file.
class ActionQLMGraphExportMDLE : public QLMGraphAction
{
public:
    ActionQLMGraphExportMDLE();

    QString name() const override;
};

} // namespace Vornik
