/*
 * Builds a node controller for each node of a content graph and keeps the set in step with the
 * graph's node list. The constructor turns the nodes already present into a first change script,
 * and a listener on the list then sends later changes through the same sync step. That step
 * applies the script to a mirror list, creating and deleting controllers, and afterwards links the
 * connections of the new ones. The node controllers note link, unlink and invalidation calls
 * before handing them to the base class, so a test can compare what arrived and in which order.
 */
#pragma once
// Test nodes under a graph controller that follows the node list as the program's do, for the graph
// controller tests.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphController.h"

#include <list>
#include <string>
#include <vector>

namespace VornikTest {

// The names of the graph controllers under test.
using Zelk::QLMDataControl::BaseNodeController;
using Zelk::QLMDataControl::ConnectorLink;
using Zelk::QLMDataControl::GraphController;
using Zelk::QLMDataControl::InputConnectorController;
using Zelk::QLMDataControl::InvalidationContext;
using Zelk::QLMDataControl::NodeController;
using Zelk::QLMDataControl::OutputConnectorController;

namespace Content = Zelk::QLMData::Content;

// A node with the inputs "a" and "b" and one output "out" (the uid of its first output).
class TestNodeController : public BaseNodeController
{
public:
    TestNodeController(GraphController* graph, Content::CompNode* node)
        : BaseNodeController(graph, Zelk::Data::DataPointerBox<Content::Node>(node))
    {
        for (const char* input : {"a", "b"})
            addInputConnector(new InputConnectorController(this, input), static_cast<unsigned long long>(-1));
        // A node without outputs still gets its "out" connector, with uid 0.
        const auto* output = node->compOutputs.empty() ? nullptr : node->compOutputs.itemAt(0);
        auto* connector = new OutputConnectorController(this, output ? output->uid.value() : 0);
        connector->setIdentifier("out");
        addOutputConnector(connector, 0);
    }

    // As in the three hooks below, the event is noted before the base call, so whatever the base
    // triggers on this node is recorded after it.
    void onOutputLinked(Zelk::Data::ModificationContext* context, ConnectorLink* link) override
    {
        events.push_back("out+");
        BaseNodeController::onOutputLinked(context, link);
    }
    void onInputLinked(Zelk::Data::ModificationContext* context, ConnectorLink* link) override
    {
        events.push_back("in+");
        BaseNodeController::onInputLinked(context, link);
    }
    void onOutputUnlinked(Zelk::Data::ModificationContext* context, ConnectorLink* link) override
    {
        events.push_back("out-");
        BaseNodeController::onOutputUnlinked(context, link);
    }
    void onInputUnlinked(Zelk::Data::ModificationContext* context, ConnectorLink* link) override
    {
        events.push_back("in-");
        BaseNodeController::onInputUnlinked(context, link);
    }
    void onInvalidated(const InvalidationContext& context) override
    {
        // Counts calls, not distinct causes: a node reached twice in one pass counts 2.
        ++invalidations;
        BaseNodeController::onInvalidated(context);
    }
    using BaseNodeController::addDynamicInputConnector;

    // Holds this node's events alone, so the order between two nodes cannot be read from it.
    std::vector<std::string> events;
    int invalidations = 0;
};

// Follows the graph's node list the way the graph controllers do: one controller per node,
// built through the list synchroniser, links added once a batch of nodes exists.
class TestGraphController : public GraphController
{
public:
    explicit TestGraphController(Content::Graph* graph)
        : nodes(&graph->compNodes)
    {
        // Must run while the mirror is empty: the script is built from the node count alone. No
        // modification is in progress, hence the null context.
        sync(nullptr, Zelk::Data::IndexChangeList(static_cast<int>(graph->compNodes.size())));
        listener.connect([this](const Zelk::Data::DataMessage& message) {
            if (!(message.type & Zelk::Data::Deleted))
                sync(message.context, message.edits);
        });
        graph->compNodes.addListener(&listener);
    }

    // Does nothing on purpose of the list-driven design: controllers here go away when the node
    // list changes, through sync.
    void removeNode(NodeController*, bool) override {}
    using GraphController::addConnections;
    using GraphController::getRecentNodes;

    // The downcast holds because sync inserts nothing but TestNodeController objects; a null
    // result stays null.
    TestNodeController* node(unsigned int uid) const { return static_cast<TestNodeController*>(getNodeController(uid)); }

private:
    void sync(Zelk::Data::ModificationContext* context, const Zelk::Data::IndexChangeList& script)
    {
        std::vector<TestNodeController*> added;
        Zelk::Data::applyIndexChanges(
            script, *nodes, mirror,
            [this, &added](Zelk::Data::BaseObject* child) {
                auto* controller = new TestNodeController(this, static_cast<Content::CompNode*>(child));
                insertNodeController(controller, -1);
                added.push_back(controller);
                // The cast fixes the lambda's return type to the mirror's element type.
                return static_cast<NodeController*>(controller);
            },
            [this, context](NodeController* controller) {
                // Connections are read through the controller, so they must be removed before it
                // is deleted.
                removeConnections(context, controller->getData()->connections);
                removeNodeController(controller);
                delete controller;
            });
        // If nodes 1 and 2 arrive together and are connected, node 2 has no controller yet while
        // node 1 is being built.
        for (TestNodeController* controller : added)
            addConnections(context, controller->getData()->connections, controller->getUid());
        clearRecentNodes();
    }

    Content::CompNodes* nodes;
    std::list<NodeController*> mirror;
    // Declared last, so it is destroyed first, before the mirror and node pointer its callback
    // uses.
    Zelk::Data::ListenerBridge<5, 156> listener;
};

} // namespace VornikTest
