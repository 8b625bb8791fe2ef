#pragma once
// The "No output node defined" findings on graphs and graph roots that have no output.

#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/FxMapGraph.h"
#include "package/content/graphs/Graph.h"
#include "control/errors/SingleDataErrorProvider.h"

namespace Zelk::QLMDataControl::Errors {

// "No output node defined" on a graph's "rootnode" attribute while it is 0; whether a node
// of that uid exists is not examined.
template <class GraphT>
class RootNodeErrorProvider : public SingleDataErrorProvider<GraphT, Data::Attribute<unsigned int>>
{
public:
    using SingleDataErrorProvider<GraphT, Data::Attribute<unsigned int>>::SingleDataErrorProvider;
    static bool isApplicable(const Data::BaseObject& object) { return dynamic_cast<const GraphT*>(&object) != nullptr; }

protected:
    Data::Attribute<unsigned int>* getMember(GraphT& graph) const override { return &graph.rootnode; }
    QSharedPointer<Core::Msg> check(Data::Attribute<unsigned int>& rootNode) const override;
};

extern template class RootNodeErrorProvider<QLMData::Content::FuncGraph>;
extern template class RootNodeErrorProvider<QLMData::Content::FxMapGraph>;

// For function graphs.
class FuncGraphErrorProviderCheckOutput : public RootNodeErrorProvider<QLMData::Content::FuncGraph>
{
public:
    FuncGraphErrorProviderCheckOutput();
};

// For FX-map graphs.
class FxMapGraphErrorProviderCheckOutput : public RootNodeErrorProvider<QLMData::Content::FxMapGraph>
{
public:
    FxMapGraphErrorProviderCheckOutput();
};

// The same on a graph's root record while it is enabled and lists no output.
class GraphRootErrorProvider : public SingleDataErrorProvider<QLMData::Content::Root, QLMData::Content::Root>
{
public:
    GraphRootErrorProvider();
    static bool isApplicable(const Data::BaseObject& object);

protected:
    QLMData::Content::Root* getMember(QLMData::Content::Root& root) const override;
    QSharedPointer<Core::Msg> check(QLMData::Content::Root& root) const override;
};

} // namespace Zelk::QLMDataControl::Errors
