#pragma once
// The compositing node controllers per kind: filters, graph inputs and outputs, FX-map nodes.

#include "package/content/graphs/FxMapGraph.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::QLMDataControl {

class VisibleConnectionsController;

// An atomic filter node: connectors, types, label and help from its built-in description.
// A node naming no built-in filter is a ghost: no connectors, no types, "Ghost Filter".
class CompFilterNodeController : public CompNodeController
{
public:
    CompFilterNodeController(const NodeBox& node, CompGraphController* graph);
    ~CompFilterNodeController() override;

    static CompNodeController* sGetController(const Data::DataPointerBox<QLMData::Content::CompFilter>& filter);

    ConnectorType getInputTypeDescriptor(const std::string& identifier) const override;
    ConnectorType getOutputTypeDescriptor(const std::string& identifier) const override;
    ConnectorType getInputConnectorType(const std::string& identifier) const override;
    ConnectorType getOutputConnectorType(const std::string& identifier) const override;
    bool isInputTypeDynamic(const std::string& identifier) const override;
    bool isInputTypeFollowingNode(const std::string& identifier) const override;
    std::string getOutputIdentifier(unsigned int outputUid) const override;
    QString getIdentifier() const override;
    QString getDescription() const override;
    ConnectorType getNodeTypeDescriptor() const override;
    void applyNodeType(const ConnectorType& type, Data::ModificationContext* context) override;
    bool isPrimaryInput(const std::string& identifier) const override;
    bool acceptsImageOrValue(const std::string& identifier) const override;
    std::shared_ptr<const QLMData::Desc::Filter> getFilterDesc() const override { return description; }
    const QLMData::Desc::DescParameter* getParameterDesc(const std::string& identifier) const override;

    // The description's type id; none for a ghost.
    std::optional<int> getFilterType() const
    {
        return description ? std::optional<int>(description->typeId) : std::nullopt;
    }
    Data::DataPointerBox<QLMData::Content::CompFilter> getFilter() const;

    LazySignal<void()> paramsArraysChanged;

protected:
    void setOutputType(Data::ModificationContext* context, const ConnectorType& type);

private:
    void createConnectors();
    int getPrimaryInputType() const;
    // A parameter's constant boolean: the stored one, else the description's default;
    // none when the stored value is not a constant boolean.
    std::optional<bool> readBool(const std::string& identifier) const;
    void onParametersChanged(const Data::DataMessage& message);
    void onParamsArraysChanged(const Data::DataMessage& message);
    // A curve that gets a visible link stops exposing its curve, in a command of its own.
    void onCurveConnectionsChanged();
    // An FX-map filter follows its first FX-map graph: its root, nodes and parameters.
    void watchFxMapGraph(QLMData::Content::CompFilter& filter);

    std::shared_ptr<const QLMData::Desc::Filter> description;
    // The curve filter's links as drawn; null for every other filter.
    std::unique_ptr<VisibleConnectionsController> visibleConnections;
    Data::ListenerMethod<5, 25, &CompFilterNodeController::onParametersChanged> parametersListener{this};
    Data::ListenerMethod<4, 25, &CompFilterNodeController::onParamsArraysChanged> paramsArraysListener{this};
    // Ends with this controller; the FX-map graph's controller may end first.
    boost::signals2::scoped_connection fxMapGraphChange;
};

// The Dot node: one input and one output showing whatever type is linked into it.
class CompFilterPassthroughNodeController : public CompFilterNodeController
{
public:
    using CompFilterNodeController::CompFilterNodeController;

    ConnectorType getInputConnectorType(const std::string& identifier) const override;
    ConnectorType getOutputConnectorType(const std::string& identifier) const override;
    bool isInputTypeDynamic(const std::string& identifier) const override;
    bool isInputTypeFollowingNode(const std::string& identifier) const override;
    void updateInputType(const ConnectorType& type, InputConnectorController* input,
                         Data::ModificationContext* context) override;
};

// The value processor: its output type is the type of its function's output node.
class CompFilterValueProcessorNodeController : public CompFilterNodeController
{
public:
    CompFilterValueProcessorNodeController(const NodeBox& node, CompGraphController* graph);
    ~CompFilterValueProcessorNodeController() override;

    ConnectorType getOutputTypeDescriptor(const std::string& identifier) const override;
    bool isInputTypeDynamic(const std::string& identifier) const override;

private:
    // Picks the type attribute of the function's output node to follow; with a context,
    // writes the node type when it picked another one.
    void update(Data::ModificationContext* context);
    void applyFunctionOutputType(Data::ModificationContext* context);
    void onFunctionTypeChanged(const Data::DataMessage& message);
    void onParametersChanged(const Data::DataMessage& message);

    Data::ListenerBridge<5, 2> functionOutputListener;
    Data::ListenerBridge<5, 1> functionParametersListener;
    Data::DataPointerBox<Data::BaseObject> watchedType;
};

// A graph input node: one output of the graph input's type; a ghost when its graph has no
// entry input with the node's uid.
class CompInputNodeController : public CompNodeController
{
public:
    CompInputNodeController(const NodeBox& node, CompGraphController* graph);
    ~CompInputNodeController() override;

    static CompNodeController* sGetController(const Data::DataPointerBox<QLMData::Content::CompInputBridge>& bridge);

    ConnectorType getOutputTypeDescriptor(const std::string& identifier) const override;
    std::string getOutputIdentifier(unsigned int outputUid) const override;
    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;
    const QLMData::Desc::DescParameter* getParameterDesc(const std::string& identifier) const override;

    // The graph input the node stands for; empty for a ghost.
    Data::DataPointerBox<QLMData::Content::ParamInput> getInput() const;
    unsigned int getEntryUid() const;
    bool isGraphPrimaryInput() const;

private:
    void onInputChanged(const Data::DataMessage& message);

    Data::ListenerBridge<5, 3> inputListener;
};

// A graph output node: one input accepting every image and value type; a ghost when its
// graph has no output with the node's uid.
class CompOutputNodeController : public CompNodeController
{
public:
    CompOutputNodeController(const NodeBox& node, CompGraphController* graph);

    ConnectorType getInputTypeDescriptor(const std::string& identifier) const override;
    ConnectorType getInputConnectorType(const std::string& identifier) const override;
    bool isInputTypeDynamic(const std::string& identifier) const override;
    bool isInputTypeFollowingNode(const std::string& identifier) const override;
    std::string getOutputIdentifier(unsigned int outputUid) const override;
    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;
    ConnectorType getNodeTypeDescriptor() const override;
    void updateInputType(const ConnectorType& type, InputConnectorController* input,
                         Data::ModificationContext* context) override;
    void applyNodeType(const ConnectorType& type, Data::ModificationContext* context) override;
    bool isPrimaryInput(const std::string& identifier) const override;

    // The "output" uid of the bridge (also for a ghost); 0 once the node is gone.
    unsigned int getOutputUid() const;
    Data::DataPointerBox<QLMData::Content::GraphOutput> getOutput() const;
    static bool sIsOutputNode(const Data::DataPointerBox<Data::BaseObject>& object);
};

// One node of an FX-map graph: an output and one input per FX-map link parameter of its
// kind, all of the type "Fx-Map parameter"; its parameter values are those of its data
// record's controller. Made by the FX-map graph controller; graph may be null.
class FxMapDataController;

class FxMapNodeController : public BaseNodeController
{
public:
    FxMapNodeController(const Data::DataPointerBox<QLMData::Content::FxMapNode>& node, GraphController* graph);

    ConnectorType getInputTypeDescriptor(const std::string& identifier) const override;
    ConnectorType getOutputTypeDescriptor(const std::string& identifier) const override;
    bool isPassThrough() const override;
    std::string getOutputIdentifier(unsigned int outputUid) const override;
    QString getIdentifier() const override;
    QString getDescription() const override;

    Data::DataPointerBox<QLMData::Content::FxMapNode> getFxMapNode() const;
    unsigned int getDataUid() const;
    // The controller of the node's data record, through its graph's controller (built on
    // first use); null outside an FX-map graph or for a record that is missing.
    FxMapDataController* getDataController() const;
    QString getTypeName() const;
    bool isRootNode() const;

private:
    std::shared_ptr<QLMData::Desc::ParametersSet> getParametersSet() const;
};

} // namespace Zelk::QLMDataControl
