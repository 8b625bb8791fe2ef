#pragma once
// The base of module node evaluators and the context one evaluation run shares.

#include "data/object/NodeInstancePath.h"
#include "package/mdl/MDLGraph.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Dyx::ModuleDataControl {

// What all evaluators of one evaluation run share; the MDL layer derives its own.
class ModuleNodeEvaluationContext
{
public:
    virtual ~ModuleNodeEvaluationContext();
};

// Base of the evaluators of module graph nodes. An evaluator knows the evaluators that
// feed its inputs; together they form a tree that follows the graph's links upstream.
class ModuleNodeEvaluator : public QObject
{
    Q_OBJECT

public:
    using SPtr = std::shared_ptr<ModuleNodeEvaluator>;

    ModuleNodeEvaluator(const std::shared_ptr<ModuleNodeEvaluationContext>& context,
                        const Zelk::Data::NodeInstancePath& nodePath);
    ~ModuleNodeEvaluator() override;

    // The parameter of what is evaluated that the node's input property feeds; empty when none.
    virtual std::string getParameterName(const std::string& inputPropertyName) const = 0;
    // The evaluators of the node's inputs, as a new list; entries may be empty.
    virtual std::vector<SPtr> getInputEvaluators() const = 0;
    // Data an evaluator may attach for its users; none here.
    virtual std::shared_ptr<void> getExtraData() const;
    // True while work is under way whose result is not yet available.
    virtual bool isEvaluationPending() const = 0;

    // Keeps the main thread processing posted events until neither the evaluator nor any
    // evaluator upstream of it has pending work. No time limit.
    static void waitForEvaluation(const SPtr& evaluator);

    const std::shared_ptr<ModuleNodeEvaluationContext>& getContext() const { return context; }
    const Zelk::Data::NodeInstancePath& getNodePath() const { return nodePath; }
    // Empty when the path named no live MDL graph node, or once the node is deleted.
    const Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNode>& getNode() const { return node; }

signals:
    void signalOutputValueChanged(int outputConnectorIndex);
    void signalInputPropertyVisiblityChanged(std::string inputPropertyName);

private:
    std::shared_ptr<ModuleNodeEvaluationContext> context;
    Zelk::Data::NodeInstancePath nodePath;
    Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNode> node;
};

// Appends every evaluator upstream of the given one that the list does not hold yet, in
// depth-first pre-order. The given evaluator itself is appended only when a cycle leads back to it.
void collectInputEvaluators(std::vector<ModuleNodeEvaluator::SPtr>& list, const ModuleNodeEvaluator::SPtr& evaluator);
// The same from each of the evaluators in turn.
void collectInputEvaluators(std::vector<ModuleNodeEvaluator::SPtr>& list, const std::vector<ModuleNodeEvaluator::SPtr>& evaluators);

// Gathers the evaluators and everything upstream of them once, then, while one is pending,
// waits for the thread's next events and delivers them (without user input and socket
// notifiers): no time limit, no fixed pause.
void waitForEvaluators(const std::vector<ModuleNodeEvaluator::SPtr>& evaluators);
// How many times the waits of this process have waited for events so far.
std::uint64_t evaluationWaitSleepCount();

} // namespace Dyx::ModuleDataControl
