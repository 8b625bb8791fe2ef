#pragma once
// Base of the concrete node controllers: downstream invalidation, type offers, dynamic inputs.

#include "control/qlm/controllers/graphs/InvalidationContext.h"
#include "control/qlm/controllers/nodes/NodeController.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::QLMDataControl {

// An input whose data the output with outputUid carries unchanged.
struct PassThrough
{
    std::string inputIdentifier;
    unsigned int outputUid = 0;

    bool operator==(const PassThrough&) const = default;
};

enum InvalidationMode : int { AdvanceId = 1, Invalidate = 2 };

// Base of every concrete node controller: invalidation carried downstream, type offers
// along new links, dynamic inputs ("input", "input:1", ...) and the GUI-layout signal.
class BaseNodeController : public NodeController
{
public:
    BaseNodeController(GraphController* graphController, const Data::DataPointerBox<QLMData::Content::Node>& node);
    ~BaseNodeController() override = 0;

    GraphController* getGraphController() const { return getOwningGraphController(); }

    // A change of this node itself: invalidates it and everything downstream.
    void invalidate();
    void invalidate(const InvalidationContext& context);
    bool isInvalidatedBy(const InvalidationContext& context) const;
    bool isUpToDate(const InvalidationContext& context) const { return lastInvalidationId >= context.id; }
    void setLastInvalidationId(const InvalidationContext& context) { lastInvalidationId = context.id; }
    std::uint64_t getLastInvalidationId() const { return lastInvalidationId; }
    // Depth-first walk over the nodes downstream; mode is a set of InvalidationMode bits.
    void propagateInvalidation(const InvalidationContext& context, int mode);

    void onInputLinked(Data::ModificationContext* context, ConnectorLink* link) override;
    void onInputUnlinked(Data::ModificationContext* context, ConnectorLink* link) override;

    virtual std::optional<std::vector<PassThrough>> getPassThroughs() const;
    // Runs on every invalidation; overrides do their work and then call this one.
    virtual void onInvalidated(const InvalidationContext& context);
    virtual void updateInputType(const ConnectorType& linkedOutputType, InputConnectorController* input,
                                 Data::ModificationContext* context);
    virtual void applyNodeType(const ConnectorType& type, Data::ModificationContext* context);
    // Pushes this node's output type to the inputs it feeds.
    virtual void propagateOutputType(Data::ModificationContext* context);
    // Whether the input takes the node's own type (false here).
    virtual bool isInputTypeFollowingNode(const std::string& input) const;

    // Appends a dynamic input's base connector; it then keeps one free connector after
    // its highest linked one.
    void addDynamicInputConnector(InputConnectorController* connector);

    LazySignal<void(const InvalidationContext&)> invalidatedSignal;

protected:
    // Set by controllers that follow a referenced object when it changed.
    bool referenceOutdated = false;

private:
    void onGuiLayoutChanged(const Data::DataMessage& message);
    void updateDynamicInputConnectors(ConnectorLink* removedLink);
    void pushDownstream(std::vector<BaseNodeController*>& stack) const;

    // Made with the first dynamic input: most kinds of node have none.
    std::unique_ptr<std::map<std::string, int>> dynamicInputCounts;
    std::uint64_t lastInvalidationId = 0;
    // Made on the first invalidation: most nodes of an action's graph are never invalidated.
    std::unique_ptr<std::unordered_map<const Data::BaseObject*, std::uint64_t>> invalidationRecords;
    Data::ListenerMethod<8, 1, &BaseNodeController::onGuiLayoutChanged> guiLayoutListener{this};
};

} // namespace Zelk::QLMDataControl
