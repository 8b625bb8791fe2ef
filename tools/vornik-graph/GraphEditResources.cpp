#include "GraphEditResources.h"

namespace VornikGraph {

std::optional<QString> editResource(Zelk::QLMData::Content::Package&, const QString& option, const QString&)
{
    return QStringLiteral("%1 is not available in this build").arg(option);
}

} // namespace VornikGraph
