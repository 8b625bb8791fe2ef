#pragma once
// Root of every node controller: one node, its ordered connectors and their link notifications.

#include "data/listener/Listener.h"
#include "package/content/graphs/Node.h"
#include "control/qlm/LazySignal.h"
#include "control/qlm/controllers/nodes/ConnectorType.h"

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <string>

namespace Zelk::Data {
class DataMessage;
class ModificationContext;
} // namespace Zelk::Data

namespace Zelk::QLMDataControl {

class BaseNodeController;
class ConnectorLink;
class GraphController;
class InputConnectorController;
class OutputConnectorController;

// Root of every node controller: one node of a graph, its ordered input and output
// connectors, their list signals and the link notifications of the graph controller.
// Derived only through BaseNodeController.
class NodeController : public QObject, public boost::signals2::trackable
{
public:
    using ListSignal = LazySignal<void(unsigned long long)>;
    using MoveSignal = LazySignal<void(unsigned long long, unsigned long long)>;
    using LinkSignal = LazySignal<void(ConnectorLink*)>;

    NodeController(const Data::DataPointerBox<QLMData::Content::Node>& node, GraphController* graphController);
    ~NodeController() override;

    const Data::DataPointerBox<QLMData::Content::Node>& getData() const { return node; }
    // 0 once the node object is gone.
    unsigned int getUid() const;

    // Layout (NodeLayout.cpp): each edit one undoable command, the current values read
    // when it runs; a value equal to the stored one is still a command. The node must live.
    void setPosition(const QPointF& position);
    void setDepth(float depth);
    void setDockedInfo(bool docked, QPointF dockDistance);
    QPointF getPosition() const;
    float getDepth() const;
    bool isDocked() const;
    QPointF getDockDistance() const;

    // Type queries; the defaults know no type.
    virtual ConnectorType getInputTypeDescriptor(const std::string& input) const;
    virtual ConnectorType getOutputTypeDescriptor(const std::string& output) const;
    virtual ConnectorType getInputConnectorType(const std::string& input) const;
    virtual bool isPassThrough() const;
    virtual ConnectorType getOutputConnectorType(const std::string& output) const;
    virtual bool isInputTypeDynamic(const std::string& input) const;
    virtual bool isInputConnectorTypeDynamic(const std::string& input) const;
    virtual std::string getOutputIdentifier(unsigned int outputUid) const;
    // False when the link would close a cycle or exists already; types are not looked at.
    virtual bool canLinkTo(NodeController* target, const std::string& inputIdentifier, unsigned int outputUid) const;
    virtual bool areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                                    NodeController* target) const;
    virtual QString getIdentifier() const;
    virtual QString getLabel() const;
    virtual QString getDescription() const;
    virtual ConnectorType getNodeTypeDescriptor() const;
    virtual GraphController* getReferencedGraphController() const;
    // Link hooks, run by the notifications below before their signal.
    virtual void onOutputLinked(Data::ModificationContext* context, ConnectorLink* link);
    virtual void onInputLinked(Data::ModificationContext* context, ConnectorLink* link);
    virtual void onOutputUnlinked(Data::ModificationContext* context, ConnectorLink* link);
    virtual void onInputUnlinked(Data::ModificationContext* context, ConnectorLink* link);
    // Runs before inputConnectorAdded's slots: a node's own rule for where an input goes,
    // kept out of the signal so that a node no one else follows makes none.
    virtual void onInputConnectorAdded(unsigned long long position);

    // Connector lists. The lists own their connectors; remove hands one back to the caller,
    // clear deletes them. An index past the end (or -1) appends.
    void addInputConnector(InputConnectorController* connector, unsigned long long index);
    void addOutputConnector(OutputConnectorController* connector, unsigned long long index);
    void removeInputConnector(InputConnectorController* connector);
    void removeOutputConnector(OutputConnectorController* connector);
    void moveInputConnector(InputConnectorController* connector, unsigned long long newIndex);
    void moveOutputConnector(OutputConnectorController* connector, unsigned long long newIndex);
    void clearInputConnectors();
    void clearOutputConnectors();
    const QList<InputConnectorController*>& getInputConnectors() const { return inputConnectors; }
    const QList<OutputConnectorController*>& getOutputConnectors() const { return outputConnectors; }
    OutputConnectorController* getOutputConnectorAt(int position) const { return outputConnectors.at(position); }

    InputConnectorController* getInputConnectorByIdentifier(const std::string& identifier) const;
    OutputConnectorController* getOutputConnectorByIdentifier(const std::string& identifier) const;
    int getInputConnectorIndex(const std::string& identifier) const;
    int getOutputConnectorIndex(const std::string& identifier) const;
    // Uid 0 on a node with exactly one output gives that output.
    OutputConnectorController* getOutputConnector(unsigned int outputUid) const;
    int getOutputConnectorIndexByUid(unsigned int outputUid) const;
    void setInputConnectorTypeDescriptor(const std::string& identifier, const ConnectorType& type);
    bool areConnectorsCompatible(OutputConnectorController* output, InputConnectorController* input) const;
    // Appends the nodes that feed this one (and, when recursive, theirs), each once.
    void collectUpstreamNodeControllers(QList<BaseNodeController*>& list, bool recursive) const;

    void notifyOutputLinked(Data::ModificationContext* context, ConnectorLink* link);
    void notifyInputLinked(Data::ModificationContext* context, ConnectorLink* link);
    void notifyOutputUnlinked(Data::ModificationContext* context, ConnectorLink* link);
    void notifyInputUnlinked(Data::ModificationContext* context, ConnectorLink* link);

    ListSignal inputConnectorAdded;
    ListSignal inputConnectorAboutToBeRemoved;
    ListSignal inputConnectorRemoved;
    MoveSignal inputConnectorMoved;
    ListSignal outputConnectorAdded;
    ListSignal outputConnectorAboutToBeRemoved;
    ListSignal outputConnectorRemoved;
    MoveSignal outputConnectorMoved;
    LazySignal<void()> guiLayoutChanged;
    LinkSignal inputLinked;
    LinkSignal inputUnlinked;
    LinkSignal outputLinked;
    LinkSignal outputUnlinked;
    // One of the node's input connectors gained or lost a linked connector, after the
    // connector's own signal: a follower of all the inputs needs one slot, not two per input.
    LazySignal<void(const InputConnectorController*)> inputLinksChanged;

protected:
    GraphController* getOwningGraphController() const { return graphController; }

private:
    void onUserIdChanged(const Data::DataMessage& message);
    // Gives the links from this node into pass-through nodes the display type.
    void setDownstreamLinkDisplayType(unsigned int type, Data::ModificationContext& context);

    Data::DataPointerBox<QLMData::Content::Node> node;
    QList<InputConnectorController*> inputConnectors;
    QList<OutputConnectorController*> outputConnectors;
    GraphController* graphController;
    Data::ListenerMethod<6, 2, &NodeController::onUserIdChanged> nodeListener{this};
};

} // namespace Zelk::QLMDataControl
