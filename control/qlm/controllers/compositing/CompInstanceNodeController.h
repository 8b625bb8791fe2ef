#pragma once
// The controller of a graph instance node, described from the graph its "path" designates.

#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <memory>
#include <string>

namespace Zelk::QLMDataControl {

// The graph an instance designates by its "path", resolved from the instance's own package;
// empty when the path resolves to nothing or to something that is no compositing graph.
Data::DataPointerBox<QLMData::Content::Graph> getReferencedGraph(const QLMData::Content::CompInstance& instance);

// A parameter description for one graph input, as an instance node shows it; the primary
// image input gets flag 0x20.
std::unique_ptr<QLMData::Desc::DescParameter> makeParameterDesc(const QLMData::Content::ParamInput& input,
                                                                unsigned int primaryInputUid);

// A graph instance node: its description is built from the referenced graph (one input per
// connectable graph input, one output per output bridging) and rebuilt when that graph's
// inputs or outputs change. Without a referenced graph (missing graph, missing package, a
// path leaving the data tree) it is a ghost: its outputs stay, and its inputs are the links
// that arrive at it. Every package opened later makes it look for its graph again: a ghost
// whose graph appears takes the graph's connectors. A graph whose instances never end (it
// instances itself, directly or through others) stands for no graph: the node has the ghost's
// description and no connectors. The referenced graph's controller is only built when asked
// for, so such a graph never recurses.
class CompInstanceNodeController : public CompNodeController
{
public:
    CompInstanceNodeController(const NodeBox& node, CompGraphController* graph);
    ~CompInstanceNodeController() override;

    static CompNodeController* sGetController(const Data::DataPointerBox<QLMData::Content::CompInstance>& instance);

    ConnectorType getInputTypeDescriptor(const std::string& identifier) const override;
    ConnectorType getOutputTypeDescriptor(const std::string& identifier) const override;
    bool isInputTypeDynamic(const std::string& identifier) const override;
    std::string getOutputIdentifier(unsigned int outputUid) const override;
    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;
    GraphController* getReferencedGraphController() const override;
    bool isPrimaryInput(const std::string& identifier) const override;
    bool acceptsImageOrValue(const std::string& identifier) const override;
    std::shared_ptr<const QLMData::Desc::Filter> getFilterDesc() const override { return filterDesc; }
    const QLMData::Desc::DescParameter* getParameterDesc(const std::string& identifier) const override;

    Data::DataPointerBox<QLMData::Content::Graph> getReferencedGraph() const;
    QString getReferencePath() const;
    bool isGhost() const { return !referencedGraph; }
    // Rebuilds the description and the connectors when the referenced graph changed.
    bool updateFromReferencedGraph();

    void onInvalidated(const InvalidationContext& context) override;
    // With in-context edition on, an invalidation of the node goes into every node of the
    // instanced graph (as a change of this node when the context names no live object).
    void invalidateReferencedGraph(const InvalidationContext& context);
    // An invalidation started inside the instanced graph (one naming no changed object)
    // invalidates the node and everything downstream.
    void onReferencedGraphInvalidated(const InvalidationContext& context);

    boost::signals2::signal<void()> referencedGraphChangedSignal;

private:
    void rebuildFilterDesc();
    void syncConnectorsWithDesc();
    void attachToReferencedGraph();
    void detachFromReferencedGraph();
    void onReferenceChanged(const Data::DataMessage& message);
    void onPackageAdded();
    // Follows the invalidations of the instanced graph once its controller exists; it is
    // built only when asked for.
    void followReferencedController(CompGraphController& controller);

    std::shared_ptr<QLMData::Desc::Filter> filterDesc;
    Data::DataPointerBox<QLMData::Content::Graph> referencedGraph;
    // The path designates a graph whose instances never end; referencedGraph stays empty.
    bool endlessGraph = false;
    Data::ListenerBridge<2, 153> referencedOutputsListener;
    Data::ListenerBridge<2, 2> primaryInputListener;
    Data::ListenerBridge<3, 2> pathListener;
    Data::ListenerBridge<2, 157> referencedInputsListener;
    // To the instanced graph's controller; dropped when the path designates another graph.
    boost::signals2::scoped_connection referencedInvalidation;
};

} // namespace Zelk::QLMDataControl
