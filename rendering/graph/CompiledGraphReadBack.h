#pragma once

// Reading back a graph that came with a compiled assembly (".qlmar", ".qlmasm"): the stored
// bytes to link, and the inputs and outputs its description gives. Every failure is silent
// and gives empty results.

#include "rendering/graph/CookedGraph.h"

#include <QDomElement>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace Zelk::QLMData::Content {
struct Graph;
}
namespace Zelk::QLMDataControl {
struct QLMASMDocument;
}

namespace Dyx::DataRendering {

// The child elements of one tag below a parent element, counted once.
class DescriptionElementList
{
public:
    DescriptionElementList(QDomElement parent, QString itemTag);

    int count();
    // A null element past the last item.
    QDomElement item(int position) const;

private:
    QDomElement m_parent;
    QString m_itemTag;
    int m_count = 0;
};

// The description's "graph" element whose package URL names proxyUrl (its "dependency" query
// item and the third slash of "pkg:///" do not count); null when none.
QDomElement findCompiledGraphElement(const std::shared_ptr<Zelk::QLMDataControl::QLMASMDocument>& document,
                                     const QString& proxyUrl);
std::vector<CookedGraphInput> readDescriptionInputs(const QDomElement& graph);
std::vector<CookedGraphOutput> readDescriptionOutputs(const QDomElement& graph);

// The stored assembly of graph with the inputs and outputs that its description gives for
// proxyUrl; empty without a compiled assembly.
CookedGraph readCompiledGraph(const Zelk::QLMData::Content::Graph* graph, const QString& proxyUrl);
// The "physicalSize" of the described graph: three floats, or nothing.
std::optional<std::array<float, 3>> readCompiledPhysicalSize(
    const std::shared_ptr<Zelk::QLMDataControl::QLMASMDocument>& document, const QString& proxyUrl);

} // namespace Dyx::DataRendering
