/*
 * Evaluates a node that stands for a whole other MDL graph by building an evaluator for that
 * graph's root and forwarding queries to it. The root evaluator is made on first need, under a
 * context of its own whose chain of enclosing graphs stops recursion and excessive nesting. Values
 * set on the instance are pushed into the constant of the same name inside the referenced graph.
 * Changes of the root travel back as changes of output 0, and flags in Impl tell the echo of a
 * push from an edit of the referenced graph.
 */
#include "export/MDLGraphNodeEvaluatorMDLGraphInstance.h"

#include "core/log/Log.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/module/ModuleGraphPluginDesc.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace Dyx::MDLDataEvaluation {

using MDLData::Content::MDLGraph;
using MDLDataControl::MDLGraphController;
using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeEvaluationContext;
using MDLDataControl::MDLGraphNodeEvaluator;

namespace {

const Zelk::Core::Log::ChannelLogger logChannel("IRay/Evaluation");

// The graphs whose instances led to each context made for a referenced graph: a graph met
// again in its own chain is not evaluated once more (it would nest without end).
std::unordered_map<const MDLGraphNodeEvaluationContext*, std::vector<MDLGraph*>>& graphChains()
{
    // One map shared by all instances. The keys serve only as identities, and each entry is
    // removed by the Impl that made its context.
    static std::unordered_map<const MDLGraphNodeEvaluationContext*, std::vector<MDLGraph*>> chains;
    return chains;
}

// Null for an empty URL as well as for one that finds no graph; callers treat both alike.
MDLGraphController* getMDLGraphController(const std::string& url)
{
    if (url.empty())
        return nullptr;
    const MDLGraphController::GraphBox graph = ModuleDataControl::findMDLGraph(url);
    return graph ? MDLGraphController::sGetController(graph) : nullptr;
}

Zelk::Data::NodeInstancePath pathOf(const Zelk::QLMDataControl::NodeController* node)
{
    return Zelk::Data::NodeInstancePath(node ? node->getData().get() : nullptr);
}

// Counts a push into the referenced graph while it runs, also when it throws.
struct DepthGuard
{
    // The caller's counter is held by reference: it goes from 0 to 1 for the scope and back to 0
    // on leaving it.
    explicit DepthGuard(int& depth_) : depth(depth_) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

} // namespace

struct MDLGraphNodeEvaluatorMDLGraphInstance::Impl
{
    MDLGraphNodeEvaluatorMDLGraphInstance* owner = nullptr;
    // The referenced graph's URL, read once from the node when first needed.
    std::string url;
    MDLGraphNodeEvaluator::SPtr refEvaluator;
    // Not owned; it is the key of this instance's entry in graphChains() and stays null while
    // there is no such entry.
    const MDLGraphNodeEvaluationContext* refContext = nullptr;
    int parameterDepth = 0;
    // Set once the referenced graph is found nested too deep: it is not asked for again.
    bool tooDeep = false;
    // Set by a push; the root's next change is that push coming back (after the deferred
    // refresh of the referenced graph, so parameterDepth is 0 again by then).
    bool pushReturning = false;

    // The evaluator goes first, while its chain is still registered; after that refContext is used
    // only as a key and never dereferenced.
    ~Impl()
    {
        refEvaluator.reset();
        if (refContext)
            graphChains().erase(refContext);
    }

    const std::string& getRefGraphUrl()
    {
        // An empty URL is not taken as an answer: as long as the node is outside the data tree or
        // has no path, the next call reads again.
        if (url.empty()) {
            auto* controller = dynamic_cast<MDLDataControl::MDLGraphNodeControllerMDLGraphInstance*>(owner->getNodeController());
            const auto node = controller ? controller->getMDLGraphNode() : MDLGraphNodeController::NodeBox();
            if (node && node->isInDataTree())
                url = controller->getReferenceGraphPath();
        }
        return url;
    }

    MDLGraphNodeEvaluator::SPtr createRootEvaluator(MDLGraphController* graphController)
    {
        MDLGraphNodeController* root = graphController ? graphController->getMDLRootNodeController() : nullptr;
        MDLGraphNodeController* node = owner->getNodeController();
        MDLGraphController* own = node ? node->getMDLGraphController() : nullptr;
        if (!root || !own || !owner->context)
            return nullptr;
        std::vector<MDLGraph*> chain;
        // An instance in a top-level graph has no entry and starts with an empty chain. If A holds
        // an instance of B, B's context gets the chain A; an instance of C inside B then starts
        // from A, B.
        if (const auto found = graphChains().find(owner->context.get()); found != graphChains().end())
            chain = found->second;
        chain.push_back(own->getGraph().get());
        MDLGraph* referenced = graphController->getGraph().get();
        // Covers direct and indirect recursion: within the chain A, B a reference to either A or B
        // gives null.
        if (!referenced || std::find(chain.begin(), chain.end(), referenced) != chain.end())
            return nullptr;
        // Each level evaluates inside the one before: the depth bounds the stack. What was
        // found below the referenced graph before counts without being walked again.
        const std::size_t below = MDLGraphController::sKnownInstanceDepth(*referenced);
        if (chain.size() + below >= MDLGraphController::MaxInstanceNesting) {
            // Records the depth found for every graph on the way, so that a later check starting
            // at any of them counts it. With the chain A, B and 3 levels below, A is noted with 2
            // - 0 + 3 = 5 and B with 2 - 1 + 3 = 4.
            for (std::size_t i = 0; i < chain.size(); ++i)
                MDLGraphController::sNoteInstanceDepth(*chain[i], chain.size() - i + below);
            // Makes getRefEvaluator() stop trying, so this instance logs the error once and not on
            // every query.
            tooDeep = true;
            logChannel.error(QStringLiteral("MDL graph instances nested deeper than %1 levels: '%2'")
                                 .arg(MDLGraphController::MaxInstanceNesting)
                                 .arg(QString::fromStdString(getRefGraphUrl())));
            return nullptr;
        }
        // A context of its own is needed because chains are looked up by context; only the SDK
        // context is shared with the owner.
        auto context = std::make_shared<MDLGraphNodeEvaluationContext>(owner->context->sdkContext);
        // Registered before the evaluator is requested, so that instances evaluated under the new
        // context can already find their chain.
        graphChains()[context.get()] = std::move(chain);
        auto evaluator = MDLDataControl::MDLGraphNodeEvaluatorComponent::sGetEvaluator(pathOf(root), context);
        if (evaluator)
            refContext = context.get();
        else
            graphChains().erase(context.get());
        return evaluator;
    }

    // Creates the evaluator on first use and keeps it. A null result is not final unless tooDeep
    // is set: a graph that could not be found is looked up again at the next call.
    const MDLGraphNodeEvaluator::SPtr& getRefEvaluator()
    {
        if (refEvaluator || tooDeep)
            return refEvaluator;
        refEvaluator = createRootEvaluator(getMDLGraphController(getRefGraphUrl()));
        // Connected just once, since refEvaluator is never replaced after it has been set.
        if (refEvaluator)
            QObject::connect(refEvaluator.get(), &ModuleDataControl::ModuleNodeEvaluator::signalOutputValueChanged, owner,
                             [this](int) { onRefOutputChanged(); });
        return refEvaluator;
    }

    // A change that no push of this instance caused: the referenced graph changed, so every
    // input is pushed again. Either way the instance's output changed.
    void onRefOutputChanged()
    {
        // During a push parameterDepth is 1, and for its delayed echo pushReturning is true; both
        // cases only pass the change on. Pushing again here would cause another change and so go
        // round in a loop.
        const bool causedByPush = parameterDepth > 0 || pushReturning;
        pushReturning = false;
        if (!causedByPush) {
            owner->connectInputEvaluators();
            // Pushing the inputs again may have set the flag. It is cleared so that the next edit
            // of the referenced graph is not mistaken for an echo.
            pushReturning = false;
        }
        owner->emitOutputValueChanged(0);
    }

    // A parameter of the referenced graph is a constant node whose first parameter bears the name;
    // if several match, the first in the controllers' order is taken.
    MDLDataControl::MDLGraphNodeControllerConstant* findParameterNode(const std::string& parameterName)
    {
        MDLGraphController* graph = getMDLGraphController(getRefGraphUrl());
        if (!graph)
            return nullptr;
        for (Zelk::QLMDataControl::NodeController* node : graph->getNodeControllers()) {
            auto* constant = dynamic_cast<MDLDataControl::MDLGraphNodeControllerConstant*>(node);
            const auto& parameters = constant ? constant->getParametersController() : nullptr;
            if (parameters && parameters->getParameterCount() > 0
                && parameters->getParameterController(0)->getName() == parameterName)
                return constant;
        }
        return nullptr;
    }

    // Searches only the evaluators feeding the root, so a constant that is not linked to the
    // output gives null, and so does the root itself. Nodes are matched by the identity of their
    // data, not by name.
    MDLGraphNodeEvaluator::SPtr findEvaluator(const Zelk::QLMDataControl::NodeController* parameterNode)
    {
        const MDLGraphNodeEvaluator::SPtr& root = getRefEvaluator();
        if (!root || !parameterNode)
            return nullptr;
        std::vector<ModuleDataControl::ModuleNodeEvaluator::SPtr> upstream;
        ModuleDataControl::collectInputEvaluators(upstream, root);
        for (const auto& evaluator : upstream)
            if (evaluator && evaluator != root && evaluator->getNode().get() == parameterNode->getData().get())
                return std::dynamic_pointer_cast<MDLGraphNodeEvaluator>(evaluator);
        return nullptr;
    }
};

MDLGraphNodeEvaluatorMDLGraphInstance::MDLGraphNodeEvaluatorMDLGraphInstance(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorBase(context_, nodePath)
    , impl(std::make_unique<Impl>())
{
    // Must precede connectInputEvaluators(): values pushed from there reach Impl functions that
    // use owner.
    impl->owner = this;
    connectInputEvaluators();
}

MDLGraphNodeEvaluatorMDLGraphInstance::~MDLGraphNodeEvaluatorMDLGraphInstance() = default;

MDLGraphNodeEvaluator::SPtr MDLGraphNodeEvaluatorMDLGraphInstance::getReferencedRootEvaluator() const
{
    return impl->getRefEvaluator();
}

// Own inputs are checked first. Once they are ready, the referenced root is waited for within this
// call, so a false result comes only after that wait has returned.
bool MDLGraphNodeEvaluatorMDLGraphInstance::isBusy() const
{
    if (MDLGraphNodeEvaluatorBase::isBusy())
        return true;
    if (const MDLGraphNodeEvaluator::SPtr& root = impl->getRefEvaluator())
        ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(root);
    return false;
}

// Null when there is no root to ask, be it for a missing graph, recursion or too deep nesting.
std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorMDLGraphInstance::evaluate(int outputIndex)
{
    const MDLGraphNodeEvaluator::SPtr& root = impl->getRefEvaluator();
    return root ? root->evaluate(outputIndex) : nullptr;
}

int MDLGraphNodeEvaluatorMDLGraphInstance::getOutputTypeModifier(int outputIndex) const
{
    const MDLGraphNodeEvaluator::SPtr& root = impl->getRefEvaluator();
    return root ? root->getOutputTypeModifier(outputIndex) : 0;
}

std::shared_ptr<Zelk::IRay::DefinitionInstance> MDLGraphNodeEvaluatorMDLGraphInstance::getDefinitionInstance(
    const std::string&) const
{
    // The caller's output identifier belongs to this node and means nothing in the referenced
    // graph, so the root is asked with an empty one.
    const MDLGraphNodeEvaluator::SPtr& root = impl->getRefEvaluator();
    return root ? root->getDefinitionInstance({}) : nullptr;
}

bool MDLGraphNodeEvaluatorMDLGraphInstance::setParameterValue(const std::string& parameterName,
                                                              const std::shared_ptr<Zelk::IRay::Data>& value,
                                                              Zelk::IRay::ArgumentRefusal* refusal)
{
    // Kept apart from the evaluator so that a refusal can tell an unknown name from a constant
    // that has no evaluator below the root.
    const auto* parameterNode = impl->findParameterNode(parameterName);
    const auto evaluator = impl->findEvaluator(parameterNode);
    if (!evaluator) {
        if (refusal)
            *refusal = {0, parameterNode
                               ? "the sub graph's input parameter '" + parameterName + "' does not reach its output"
                               : "the sub graph has no input parameter '" + parameterName + "'"};
        return false;
    }
    bool pushed = false;
    // A push that leaves the constant as it was changes nothing: told upwards, it would have
    // every level above push again, doubling the work with each level of a chain.
    const std::shared_ptr<Zelk::IRay::Data> before = evaluator->evaluate(0);
    {
        // Root changes arriving inside this block count as caused by the push; the scope ends
        // before the result is compared and announced.
        DepthGuard depth(impl->parameterDepth);
        pushed = evaluator->setInputValue(parameterName, value);
    }
    // Compares pointers, not contents: a constant that returns the same object as before is
    // unchanged, while a new object counts as a change even if it holds an equal value.
    if (pushed && evaluator->evaluate(0) != before) {
        // Set before the signal, so that the later echo from the root is recognised and consumes
        // the flag.
        impl->pushReturning = true;
        emitOutputValueChanged(0);
    }
    if (!pushed && refusal)
        *refusal = {0, "the sub graph's input parameter '" + parameterName + "' does not take it"};
    return pushed;
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorMDLGraphInstance::getParameterValue(MDLGraphNodeController* controller,
                                                                                           const std::string& parameterName) const
{
    const auto evaluator = impl->findEvaluator(impl->findParameterNode(parameterName));
    std::shared_ptr<Zelk::IRay::Data> value;
    // The value in effect at the constant inside the referenced graph takes precedence; a
    // successful read that yields null does not count.
    if (const auto* base = dynamic_cast<const MDLGraphNodeEvaluatorBase*>(evaluator.get()); base && base->getInputValue(parameterName, value) && value)
        return value;
    // Reached also when the name is unknown in the referenced graph or its constant does not feed
    // the output.
    return MDLGraphNodeEvaluatorBase::getParameterValue(controller, parameterName);
}

std::optional<QString> MDLGraphNodeEvaluatorMDLGraphInstance::getFailure() const
{
    // A failure of this node hides those inside the referenced graph, which are searched only when
    // the node itself reports none.
    if (std::optional<QString> own = MDLGraphNodeEvaluatorBase::getFailure())
        return own;
    const MDLGraphNodeEvaluator::SPtr& root = impl->getRefEvaluator();
    return root ? MDLDataControl::findEvaluatorFailure(root) : std::nullopt;
}

} // namespace Dyx::MDLDataEvaluation
