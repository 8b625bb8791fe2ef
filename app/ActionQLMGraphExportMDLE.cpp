#include "app/ActionQLMGraphExportMDLE.h"

namespace Vornik {

ActionQLMGraphExportMDLE::ActionQLMGraphExportMDLE()
    : QLMGraphAction(exportGraphUrlDescription)
{
}

QString ActionQLMGraphExportMDLE::name() const
{
    return QStringLiteral("qlm-graph-export-mdle");
}

} // namespace Vornik
