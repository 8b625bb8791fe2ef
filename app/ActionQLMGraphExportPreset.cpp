#include "app/ActionQLMGraphExportPreset.h"

namespace Vornik {

ActionQLMGraphExportPreset::ActionQLMGraphExportPreset()
    : QLMGraphAction(exportGraphUrlDescription)
{
}

QString ActionQLMGraphExportPreset::name() const
{
    return QStringLiteral("qlm-graph-export-preset");
}

} // namespace Vornik
