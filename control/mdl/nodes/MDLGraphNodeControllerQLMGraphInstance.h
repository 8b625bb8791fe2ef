#pragma once
// The controller of a node instancing a compositing graph, its connectors following the graph.

#include "data/listener/Listener.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/qlm/controllers/nodes/ConnectorType.h"

#include <boost/signals2/connection.hpp>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Dyx::MDLData::Content {
struct MDLGraphNodeImplementationQLMInstance;
}
namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Zelk::QLMDataControl {
class CompGraphController;
class EntryInputController;
class GraphReferenceFollower;
class OutputController;
} // namespace Zelk::QLMDataControl

namespace Dyx::MDLDataControl {

class SyncMDLQlmInstance;

// An instance of a compositing (QLM) graph of the open packages, named by its package URL
// ("path"). Its outputs stand for the graph's outputs (one per output bridging, each the
// output its bridging names by identifier, in any order and for any of them), its inputs for
// the graph's image inputs (one per input bridging) plus "$uvw" when the node carries that
// parameter. The graph is looked up at each call, never cached: without it the node reads
// "QLM instance", its bridged inputs expect nothing and every output is a
// "::base::texture_return". A graph that instances itself (directly or through other graphs)
// counts as missing, and the node has no connectors at all. While it lives, the node's
// parameters and bridgings follow the graph's inputs and outputs (SyncMDLQlmInstance), and the
// graph is followed by its path: a graph that leaves the open packages leaves the node as it
// is, one that comes (back) or another path is followed again. At construction the QLM
// parameters still marked default take the graph's current input defaults in one undoable
// command (synchronizeQLMInstanceDefaults).
class MDLGraphNodeControllerQLMGraphInstance : public MDLGraphNodeController
{
    Q_OBJECT

public:
    // What a graph output becomes in the material: an image read as colour, as grey or as a
    // tangent-space normal, or a value.
    enum class OutputKind { Colour, Grey, Normal, Value };
    // Gamma of an image output's texture: sRGB, linear, or none (no graph or output).
    enum GammaMode : int { GammaSRGB = 1, GammaLinear = 2, GammaNotApplied = 3 };

    MDLGraphNodeControllerQLMGraphInstance(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);
    ~MDLGraphNodeControllerQLMGraphInstance() override;

    // Null unless the node instances a QLM graph.
    static MDLGraphNodeController* create(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);

    // The node's implementation; null once the node is gone.
    MDLData::Content::MDLGraphNodeImplementationQLMInstance* getImplementation() const;
    // The referenced graph's package URL as stored ("path"); empty without implementation.
    std::string getQLMGraphUrl() const;
    // The referenced graph's controller (made on first request); null when the path names no
    // compositing graph of the open packages, or one whose graph instances never end (it
    // instances itself, directly or through other graphs).
    Zelk::QLMDataControl::CompGraphController* getQLMGraphController() const;

    // The graph's image input of that identifier; null for an empty identifier or without graph.
    Zelk::QLMDataControl::EntryInputController* getQLMEntryInput(const std::string& identifier) const;
    // The graph's image input that feeds the node input of that local identifier.
    Zelk::QLMDataControl::EntryInputController* getBridgedQLMEntryInput(const std::string& localIdentifier) const;
    // The graph input bridged to a node input, and the node input bridged to a graph input;
    // empty when no bridging matches.
    std::string getBridgedIdentifier(const std::string& localIdentifier) const;
    std::string getLocalIdentifier(const std::string& identifier) const;

    // The graph's output of that identifier, or null.
    Zelk::QLMDataControl::OutputController* getQLMOutput(const QString& identifier) const;
    // The graph's output that the output connector at that position bridges, named by its
    // identifier; null without graph, connector or such output. The positions below are the
    // connectors' (the bridgings' order), never the graph's.
    Zelk::QLMDataControl::OutputController* getBridgedOutput(int position) const;
    // The type of the bridged graph output at that position: the node type of its output node,
    // else {0, the output's type flags}; {2, 0} without graph or output there.
    Zelk::QLMDataControl::ConnectorType getGraphOutputTypeDescriptor(int position) const;
    // True when a usage of the bridged graph output at that position names a normal.
    bool isNormalOutput(int position) const;
    // GammaSRGB when a usage's effective colour space (for float or 8/16-bit pixels) is
    // "sRGB", else GammaLinear; GammaNotApplied without graph or output there.
    int getOutputColorSpaceMode(int position, bool floatingPoint) const;
    // Normal, else Grey for a lone grayscale flag, Colour for other image types, Value for
    // the value types (bool, int and float vectors).
    OutputKind getOutputKind(int position) const;
    // Sets the label of the output connector named like the graph output to the output's label.
    void updateOutputConnectorLabel(Zelk::QLMDataControl::OutputController* output);

    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;
    Zelk::QLMDataControl::GraphController* getReferencedGraphController() const override;
    void getInputGuiInfos(const std::string& name, QString& label, QString& description) const override;
    OutputType getOutputType(int outputIndex) const override;
    // Only the expected type itself: a bridged input takes a uniform texture_2d, "$uvw" a
    // "::base::texture_coordinate_info"; no conversion, no empty type.
    bool acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const override;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getInputType(const std::string& identifier) const override;

    // Why the path gives no QLM graph to render: it names an MDL graph (or another element), a
    // QLM graph whose instances never end, or nothing in the open packages (with the
    // compositing graphs of the instance's package, of which it is likely a slip); none
    // outside a list of packages.
    [[nodiscard]] std::optional<QString> unusableGraphReason() const;
    // True when the path names a compositing graph whose instances never end: such a node is
    // built without connectors.
    bool instancesEndlessGraph() const;

signals:
    // The output connectors changed, or one's identifier or label followed the graph.
    void signalOutputsChanged();

private:
    // The compositing graph the path names, cycles of instances or not; null when none.
    Zelk::QLMData::Content::Graph* findReferencedGraph() const;
    // Follows the graph the path designates now with the output connections and the
    // synchronisation; nothing while there is none (or it instances itself).
    void followGraph();
    void onInputBridgingsMessage(const Zelk::Data::DataMessage& message);
    void onOutputBridgingsMessage(const Zelk::Data::DataMessage& message);
    Zelk::QLMDataControl::InputConnectorController* createInputConnector(Zelk::Data::BaseObject* bridging);
    Zelk::QLMDataControl::OutputConnectorController* createOutputConnector(Zelk::Data::BaseObject* bridging);
    // Follows the identifier and label of the graph output (once per output; none for null).
    void connectToQLMOutput(Zelk::QLMDataControl::OutputController* output);
    void onQLMOutputIdentifierChanged(Zelk::QLMDataControl::OutputController* output, const QString& identifier);

    // Parallel to the bridging lists; "$uvw" is not in the input list.
    std::list<Zelk::QLMDataControl::OutputConnectorController*> outputMirror;
    std::list<Zelk::QLMDataControl::InputConnectorController*> inputMirror;
    Zelk::Data::ListenerBridge<8, 152> outputBridgingsListener;
    Zelk::Data::ListenerBridge<8, 152> inputBridgingsListener;
    // The QLM parameters and the bridgings follow the graph.
    std::unique_ptr<SyncMDLQlmInstance> graphSync;
    std::unique_ptr<Zelk::QLMDataControl::GraphReferenceFollower> graphReference;
    // A followed graph output: its identifier and label connections, and the identifier it had
    // when last followed (the one its connectors carry).
    struct FollowedOutput
    {
        boost::signals2::scoped_connection identifierConnection;
        boost::signals2::scoped_connection labelConnection;
        std::string identifier;
    };
    // Per followed graph output; they end with this controller.
    std::map<const Zelk::QLMDataControl::OutputController*, FollowedOutput> outputConnections;
};

} // namespace Dyx::MDLDataControl
