#pragma once
// The controller of one compositing graph: its node controllers, outputs, presets and variables.

#include "data/listener/Listener.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/graphs/GraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/graphs/InvalidationContext.h"
#include "control/qlm/controllers/parameters/OutputController.h"

// moc cannot read <compare>, which the tile type needs.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif

#include <boost/signals2/signal.hpp>

#include <QList>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::Data {
class IndexChangeList;
struct NodeInstancePath;
} // namespace Zelk::Data

namespace Zelk::QLMData {
struct UsageRecord;
}

namespace Zelk::QLMDataControl {

class AttributesController;
class BaseNodeController;
class CompFilterNodeController;
class CompInputNodeController;
class CompInstanceNodeController;
class CompNodeController;
class CompOutputNodeController;
class InputConnectorController;
class OutputConnectorController;
class ParameterController;
class EntryInputController;
class FuncNodeController;
class InputsController;
class OptionsController;
class ParametersController;
class TweakInputController;

// The controller of one compositing graph: one node controller per node (made by node
// kind), mirrors of the outputs, presets and root outputs in content order, the graph's
// properties and variables, and the signals other controllers follow. Child controllers
// change only when the content's data messages arrive, so undo and redo rebuild them the
// same way as edits. Reached through GraphControllerListener, never constructed by users.
class CompGraphController : public GraphController
{
public:
    using GraphBox = Data::DataPointerBox<QLMData::Content::Graph>;
    using OutputBox = Data::DataPointerBox<QLMData::Content::GraphOutput>;
    using PresetBox = Data::DataPointerBox<QLMData::Content::Preset>;
    using InputBox = Data::DataPointerBox<QLMData::Content::ParamInput>;
    using NodeBox = Data::DataPointerBox<QLMData::Content::CompNode>;

    explicit CompGraphController(const GraphBox& graph);
    ~CompGraphController() override;

    // Aliases of the base signals under the names the compositing texts use.
    boost::signals2::signal<void()>& identifierChangedSignal = graphIdentifierChangedSignal;
    boost::signals2::signal<void()>& labelChangedSignal = graphLabelChangedSignal;

    boost::signals2::signal<void(const InvalidationContext&)> invalidationSignal;
    boost::signals2::signal<void()> parametersChangedSignal;
    boost::signals2::signal<void(TweakInputController*)> tweakInputChangedSignal;
    boost::signals2::signal<void(std::uint64_t)> presetAddedSignal;
    boost::signals2::signal<void(std::uint64_t)> presetRemovedSignal;
    boost::signals2::signal<void(std::uint64_t, std::uint64_t)> presetMovedSignal;
    boost::signals2::signal<void(std::uint64_t)> outputAddedSignal;
    boost::signals2::signal<void(std::uint64_t)> outputRemovedSignal;
    boost::signals2::signal<void(std::uint64_t, std::uint64_t)> outputMovedSignal;
    boost::signals2::signal<void()> outputsChangedSignal;
    boost::signals2::signal<void(const QString&, const QVariant&)> optionChangedSignal;
    // The entry input now primary (null: none).
    boost::signals2::signal<void(EntryInputController*)> primaryInputChangedSignal;
    boost::signals2::signal<void()> attributesChangedSignal;
    boost::signals2::signal<void()> uvTileChangedSignal;

    const GraphBox& getGraph() const { return graph; }
    // Told at the end of every compositing-graph controller's construction, while the graph's
    // own lookups still answer null: instance nodes of the graph follow it from then on.
    static boost::signals2::signal<void(CompGraphController&)>& builtSignal();

    // Properties.
    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;
    // "Set Graph Identifier", made valid and unique among the graph's siblings.
    void setIdentifier(const QString& identifier) override;
    void setLabel(const QString& label) override;
    void setDescription(const QString& description);
    // False for a key outside the graph-type table; otherwise "Set the graph type".
    bool setGraphType(const std::string& key);
    std::string getGraphType() const;
    static const QList<std::pair<QString, QString>>& getGraphTypeLabels();
    void setDisableOutputComputation(bool disabled);
    bool getDisableOutputComputation() const;
    bool isOutputComputationEnabled() const { return !getDisableOutputComputation(); }
    // The input uid of the primary entry: the stored one when it names a colour or
    // greyscale input, else the first such input's; 0 when none.
    unsigned int getPrimaryInputUid() const;
    static unsigned int primaryInputUidOf(const QLMData::Content::Graph& graph);
    // The entry input controller of the primary input uid; null when none has it.
    EntryInputController* getPrimaryInputEntry() const;
    // "Debug: Setting input entry as primary" unless the entry is already the primary one.
    void setPrimaryInputEntry(EntryInputController* entry);
    bool isEditable() const;
    bool hasCompiledData() const;
    AttributesController* getAttributesController() const override { return attributesController.get(); }
    // The controllers of the graph's own parameters ("Base Parameters").
    ParametersController* getParametersController() const { return parametersController.get(); }
    // The graph parameters' controllers, in their order.
    const QList<ParameterController*>& getParameterControllers() const;
    // Thumbnails of every node (0, the default, the setting text "all") or of the displayed ones
    // only (any other value, "displayed"); a mode other than the default is mirrored per graph
    // in the default settings under "session/graph/thumbnail_mode", keyed by the path of the
    // graph's file URL.
    int thumbnailMode() const { return thumbnailModeValue; }
    void setThumbnailMode(int mode);
    // The entry and tweak inputs of the graph.
    InputsController* getInputsController() const { return inputsController.data(); }

    // Edits (CompGraphEdits.cpp), each one undoable command; the new content's controller,
    // or null.
    CompFilterNodeController* addFilterNode(int filter);
    // An empty identifier stands for "input" / "output", made unique among the graph's own.
    CompInputNodeController* addInputNode(const QString& identifier, unsigned int type,
                                          const QList<QLMData::UsageRecord>& usages);
    CompOutputNodeController* addOutputNode(const QString& identifier, unsigned int type,
                                            const QList<QLMData::UsageRecord>& usages);
    // A graph that is empty or outside the live tree gives an instance without reference.
    CompInstanceNodeController* addInstanceNode(const GraphBox& instanced);
    // Null, with nothing run, when the URL names no graph.
    CompInstanceNodeController* addInstanceNodeFromUrl(const QString& url);
    // "Create Node" through the node builder (a bitmap or SVG filter reads the resource).
    CompNodeController* addNode(int filter, const QString& resourcePath);
    PresetBox addPreset(const std::string& label);
    // "Remove Node"; withLinks links what fed the node's primary input to what it fed.
    void removeNode(NodeController* controller, bool withLinks) override;
    void removePreset(const PresetBox& preset);
    void removePreset(unsigned int index);
    // No command for a move that changes nothing (an equal or out-of-range position).
    void moveOutput(unsigned int from, unsigned int to);
    void movePreset(unsigned int from, unsigned int to);
    // The tweak input of the identifier (the parameter's own when empty), made from the
    // node parameter when there is none; null when a graph parameter has that identifier.
    TweakInputController* addTweakInputFromParameter(ParameterController& parameter, const std::string& identifier,
                                                     bool setDefaultValue, unsigned int type);

    // The link operation: output to input as "Connect Nodes". Types that do not meet are
    // linked through a conversion node when the conversion generator offers one (its
    // controller in conversion); otherwise the link is refused with the reason.
    struct LinkResult
    {
        bool linked = false;
        CompFilterNodeController* conversion = nullptr;
        QString reason;
    };
    LinkResult createLink(OutputConnectorController* output, InputConnectorController* input);

    // Node lookups.
    BaseNodeController* getNodeController(const NodeBox& node) const;
    using GraphController::getNodeController;
    static BaseNodeController* findNodeController(const NodeBox& node);
    unsigned int getInputNodeControllerCount() const;
    CompInputNodeController* getInputNodeControllerAt(int index) const;
    CompInputNodeController* getInputNodeControllerByIdentifier(const QString& identifier) const;
    CompInputNodeController* getInputNodeControllerByIdentifier(const std::string& identifier) const;
    QList<CompInputNodeController*> getInputNodeControllers() const;
    void invalidateNodes(const InvalidationContext& context);

    // Mirrors (content order).
    std::size_t getOutputCount() const { return outputControllers.size(); }
    OutputController* getOutputAt(std::size_t index) const;
    const std::list<OutputController*>& getOutputControllers() const { return outputControllers; }
    OutputController* getOutputByUid(unsigned int uid) const;
    OutputController* getOutputByIdentifier(const std::string& identifier) const;
    std::size_t getPresetCount() const { return presetControllers.size(); }
    PresetBox getPresetAt(std::int64_t position) const;
    const std::list<PresetBox>& getPresets() const { return presetControllers; }
    // The last preset with this label; empty when none.
    PresetBox getPresetByLabel(const std::string& label) const;
    RootOutputController* getRootOutputAt(std::size_t index) const;
    RootOutputController* getRootOutputController(unsigned int outputUid) const;
    QList<RootOutputController*> getRootOutputControllers() const;
    const std::list<NodeController*>& getNodeMirror() const { return nodeMirror; }

    // Content lookups.
    InputBox getInputData(unsigned int uid) const;
    OutputBox getOutputData(unsigned int uid) const;
    Data::DataPointerBox<QLMData::Content::CompNode> getOutputNodeData(unsigned int outputUid) const;
    // The bridge of the first output node of that output uid; empty when none.
    Data::DataPointerBox<QLMData::Content::CompOutputBridge> getOutputBridgeData(unsigned int outputUid) const;
    unsigned int getOutputChannels(unsigned int uid) const;
    // The package URL of the graph ("pkg:///folder/graph"); empty when it cannot be placed.
    QString getUrl() const;

    // Graph variables and sizes. The option texts: "uvTile" is "<u>x<v>", "all" or absent
    // (none); "defaultParentSize" is "<width>x<height>", anything else the invalid size.
    Core::UVTileCoordinate getUVTile() const;
    // Writes the option as one undoable edit; nothing for the tile already current. The
    // cached tile, the usage record and the signals follow when the option's change is told.
    void setUVTile(const Core::UVTileCoordinate& tile);
    QSize getDefaultParentSize() const;
    // Nothing for an invalid or null size.
    void setDefaultParentSize(const QSize& size);
    OptionsController* getOptionsController() const { return optionsController.get(); }
    std::uint64_t getInvalidationId() const { return invalidationId; }
    // Whether a graph parameter reads the variable through a function value.
    bool isVariableUsedByParameters(const std::string& variable) const;
    // The getter nodes that read the variable in the function graphs of the graph
    // parameters, then of each node's parameters (an FX-map node's among them), in that
    // order of discovery.
    QList<FuncNodeController*> getFunctionNodesUsingVariable(const std::string& variable) const;

    // Whole-graph invalidation: every node carries the new id before the first is invalidated.
    void invalidateAllNodes();

private:
    struct ConnectionRecord
    {
        Data::DataPointerBox<Data::ContainerList<QLMData::Content::Connection>> list;
        unsigned int uid = 0;
    };

    void onNodesChanged(const Data::DataMessage& message);
    void onOutputsChanged(const Data::DataMessage& message);
    void onRootOutputsChanged(const Data::DataMessage& message);
    void onPresetsChanged(const Data::DataMessage& message);
    void onParametersChanged(const Data::DataMessage& message);
    void onPrimaryInputChanged(const Data::DataMessage& message);
    void onIdentifierChanged(const Data::DataMessage& message);
    void onLabelChanged(const Data::DataMessage& message);
    void onOptionChanged(const QString& name, const QVariant& value);
    void onAttributesChanged();
    void onPhysicalSizeChanged();
    void onNodeInvalidated(const InvalidationContext& context);
    // Follows the value of the tweak input at this position of the inputs controller.
    void onTweakInputAdded(unsigned int position);
    // Invalidates the nodes that read the input (the first tweak input of the uid), then
    // tells tweakInputChangedSignal.
    void onTweakInputValueChanged(unsigned int uid);

    void updateNodeControllers(Data::ModificationContext* context, const Data::IndexChangeList& script);
    void updateOutputs(const Data::IndexChangeList& script);
    void updatePresets(const Data::IndexChangeList& script);
    void updateRootOutputs(const Data::IndexChangeList& script);
    NodeController* createNodeController(QLMData::Content::CompNode& node, std::size_t position,
                                         std::vector<ConnectionRecord>& records);
    void removeNodeControllerLater(Data::ModificationContext* context, NodeController* controller);
    // Invalidates, under a context of their own, the nodes that read the variable and those
    // downstream of them; the whole graph when a graph parameter reads it.
    void invalidateNodesUsingVariable(const std::string& variable);
    void invalidateAllNodes(const InvalidationContext& context);
    void recordTile(const Core::UVTileCoordinate& tile, bool use) const;
    // Reads the stored mode ("displayed" or "none" give 1, anything else 0); a stored default
    // is removed.
    void initThumbnailMode();
    void storeThumbnailMode() const;
    std::string getOption(const std::string& name) const;

    Data::ListenerBridge<2, 24> nodesBridge;
    Data::ListenerBridge<2, 2> primaryInputBridge;
    Data::ListenerBridge<2, 152> outputsBridge;
    Data::ListenerBridge<2, 152> rootOutputsBridge;
    Data::ListenerBridge<5, 29> parametersBridge;
    Data::ListenerBridge<5, 152> presetsBridge;
    Data::ListenerBridge<5, 2> identifierBridge;
    Data::ListenerBridge<5, 2> labelBridge;
    GraphBox graph;
    std::list<NodeController*> nodeMirror;
    std::list<PresetBox> presetControllers;
    std::list<OutputController*> outputControllers;
    std::list<RootOutputController*> rootOutputBoxes;
    std::unique_ptr<ParametersController> parametersController;
    QSharedPointer<InputsController> inputsController;
    std::unique_ptr<AttributesController> attributesController;
    std::unique_ptr<OptionsController> optionsController;
    Core::UVTileCoordinate uvTile = Core::UVTileCoordinate::invalid;
    std::uint64_t invalidationId = 0;
    int thumbnailModeValue = 0;
};

// Invalidates one node controller and, once, everything downstream of it; nothing when the
// context already reached it.
void invalidateTargeted(BaseNodeController& node, const InvalidationContext& context);

// Whether the node reads the variable, itself or, for an instance node, through any node of
// its instanced graph (recursively; a graph already on the walk reads nothing).
bool nodeUsesVariable(const std::string& variable, NodeController* node);
bool nodeUsesVariable(const std::string& variable, CompNodeController& node);
// Whether the node reads a UDIM resource ("$(" in its file path), itself or through its
// instanced graph.
bool nodeUsesUdimResource(NodeController* node);
bool nodeUsesUdimResource(CompNodeController& node);

// The forms on a node instance path act on the compositing graph that holds the path's
// outermost object; without one they answer the fallback or the invalid size, or do nothing.
// chooseUVTile: the graph's current tile when the tiles the path's UV set material map gives
// the graph list it, else the first of them; the fallback when they are none.
Core::UVTileCoordinate chooseUVTile(const Data::NodeInstancePath& path, const Core::UVTileCoordinate& fallback);
QSize getDefaultParentSize(const Data::NodeInstancePath& path);
void setDefaultParentSize(const Data::NodeInstancePath& path, const QSize& size);
void setUVTile(const Data::NodeInstancePath& path, const Core::UVTileCoordinate& tile);
// The compositing-graph controller of the graph that holds the path's outermost object
// (built on demand); null when there is none.
CompGraphController* graphControllerOfPath(const Data::NodeInstancePath& path);

} // namespace Zelk::QLMDataControl
