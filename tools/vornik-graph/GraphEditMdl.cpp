#include "GraphEditMdl.h"

#include "mdl/content/MDLGraph.h"

namespace VornikGraph {

std::optional<QString> applyMdlEdit(Zelk::Data::BaseObject&, Zelk::QLMData::Content::Package&, const QString&,
                                    const QString&, const std::vector<unsigned int>&, std::vector<unsigned int>&)
{
    return QStringLiteral("edits of MDL graphs are not available in this build");
}

std::optional<QString> newMdlGraph(Zelk::QLMData::Content::Package&, const QString&,
                                   Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>&)
{
    return QStringLiteral("new MDL graphs are not available in this build");
}

void printMdlGraph(const Dyx::MDLData::Content::MDLGraph&) {}

void registerMdlGeneratorProvider() {}

} // namespace VornikGraph
