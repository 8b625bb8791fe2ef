#include "export/MDLGraphNodeEvaluatorCache.h"

#include "core/components/ComponentsTable.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "export/MDLGraphNodeEvaluatorArrayConstructor.h"
#include "export/MDLGraphNodeEvaluatorBSDFMeasurement.h"
#include "export/MDLGraphNodeEvaluatorConstant.h"
#include "export/MDLGraphNodeEvaluatorInstance.h"
#include "export/MDLGraphNodeEvaluatorLightProfile.h"
#include "export/MDLGraphNodeEvaluatorMDLGraphInstance.h"
#include "export/MDLGraphNodeEvaluatorPassthrough.h"
#include "export/MDLGraphNodeEvaluatorQLMGraphInstance.h"
#include "export/MDLGraphNodeEvaluatorStructureParameterSelector.h"
#include "export/MDLGraphNodeEvaluatorTexture2d.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/images/ImageMgr.h"

#include <QPointer>

#include <algorithm>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeEvaluationContext;
using MDLDataControl::MDLGraphNodeEvaluator;

namespace {

using ContextPtr = std::shared_ptr<MDLGraphNodeEvaluationContext>;

bool isEvaluablePath(const Zelk::Data::NodeInstancePath& path)
{
    const Zelk::Data::BaseObject* node = path.node.get();
    return node && node->isInDataTree() && Zelk::Data::areAllInDataTree(path.instancePath)
           && dynamic_cast<const MDLData::Content::MDLGraphNode*>(node) != nullptr;
}

MDLGraphNodeController* controllerOf(const Zelk::Data::NodeInstancePath& path)
{
    auto* node = dynamic_cast<MDLData::Content::MDLGraphNode*>(path.node.get());
    return node ? MDLGraphNodeController::sGetController(MDLGraphNodeController::NodeBox(node)) : nullptr;
}

template <class Evaluator>
std::shared_ptr<MDLGraphNodeEvaluator> make(const ContextPtr& context, const Zelk::Data::NodeInstancePath& path)
{
    return std::make_shared<Evaluator>(context, path);
}

// The evaluator classes, most specific first: the first that accepts the node's controller
// makes its evaluator.
struct EvaluatorKind
{
    bool (*accepts)(const ContextPtr&, MDLGraphNodeController*);
    std::shared_ptr<MDLGraphNodeEvaluator> (*create)(const ContextPtr&, const Zelk::Data::NodeInstancePath&);
};

const EvaluatorKind leadingKinds[] = {
    {&MDLGraphNodeEvaluatorStructureParameterSelector::canEvaluate, &make<MDLGraphNodeEvaluatorStructureParameterSelector>},
    {&MDLGraphNodeEvaluatorPassthrough::canEvaluate, &make<MDLGraphNodeEvaluatorPassthrough>},
    {&MDLGraphNodeEvaluatorQLMGraphInstance::canEvaluate, &make<MDLGraphNodeEvaluatorQLMGraphInstance>},
    {&MDLGraphNodeEvaluatorMDLGraphInstance::canEvaluate, &make<MDLGraphNodeEvaluatorMDLGraphInstance>},
};

// Rows of the resource nodes: constants of the resource types, then calls of the resources'
// constructors (before the instance row, which would take them as any call).
const EvaluatorKind resourceKinds[] = {
    {&MDLGraphNodeEvaluatorTexture2dConstant::canEvaluate, &make<MDLGraphNodeEvaluatorTexture2dConstant>},
    {&MDLGraphNodeEvaluatorLightProfileConstant::canEvaluate, &make<MDLGraphNodeEvaluatorLightProfileConstant>},
    {&MDLGraphNodeEvaluatorBSDFMeasurementConstant::canEvaluate, &make<MDLGraphNodeEvaluatorBSDFMeasurementConstant>},
    {&MDLGraphNodeEvaluatorTexture2dConstructorFunction::canEvaluate,
     &make<MDLGraphNodeEvaluatorTexture2dConstructorFunction>},
    {&MDLGraphNodeEvaluatorLightProfileConstructorFunction::canEvaluate,
     &make<MDLGraphNodeEvaluatorLightProfileConstructorFunction>},
    {&MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction::canEvaluate,
     &make<MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction>},
};

const EvaluatorKind trailingKinds[] = {
    {&MDLGraphNodeEvaluatorConstant::canEvaluate, &make<MDLGraphNodeEvaluatorConstant>},
    // Before the instance row: an array constructor's controller is an instance controller.
    {&MDLGraphNodeEvaluatorArrayConstructor::canEvaluate, &make<MDLGraphNodeEvaluatorArrayConstructor>},
    {&MDLGraphNodeEvaluatorInstance::canEvaluate, &make<MDLGraphNodeEvaluatorInstance>},
    {&MDLGraphNodeEvaluatorMDLGraphInstance::canEvaluate, &make<MDLGraphNodeEvaluatorMDLGraphInstance>},
};

} // namespace

struct MDLGraphNodeEvaluatorCache::Impl
{
    // The controller, not the path: two paths to one node share its evaluator. Null for a
    // path without an evaluable controller.
    using Key = const MDLGraphNodeController*;

    std::unordered_map<Key, std::list<std::weak_ptr<MDLGraphNodeEvaluator>>> evaluators;
    // The package canvas provider registered with the runtime's image manager.
    std::shared_ptr<Zelk::IRay::CanvasProvider> canvasProvider;
    ContextPtr defaultContext;
    QPointer<Zelk::IRay::IRayMgr> iRayMgr;
    // Evaluators being built, by key and context: a request for one of them comes from a
    // cycle of links and gets no evaluator instead of building it again without end.
    std::vector<std::pair<Key, const MDLGraphNodeEvaluationContext*>> underConstruction;
    // Entries added since the dead ones were last swept out, and how many may be added before
    // the next sweep (the map's size then, so that the sweeps cost a constant per entry).
    std::size_t addedSinceSweep = 0;
    std::size_t sweepAfter = 1024;

    void sweepDeadEntries();

    static Key evaluatorKey(const Zelk::Data::NodeInstancePath& path);
    std::shared_ptr<MDLGraphNodeEvaluator> findEvaluator(Key key, const ContextPtr& context) const;
    static std::shared_ptr<MDLGraphNodeEvaluator> createEvaluator(const ContextPtr& context,
                                                                  const Zelk::Data::NodeInstancePath& path);
};

MDLGraphNodeEvaluatorCache::Impl::Key MDLGraphNodeEvaluatorCache::Impl::evaluatorKey(
    const Zelk::Data::NodeInstancePath& path)
{
    return isEvaluablePath(path) ? controllerOf(path) : nullptr;
}

std::shared_ptr<MDLGraphNodeEvaluator> MDLGraphNodeEvaluatorCache::Impl::findEvaluator(Key key, const ContextPtr& context) const
{
    if (!key)
        return {};
    const auto found = evaluators.find(key);
    if (found == evaluators.end())
        return {};
    for (const auto& weak : found->second)
        if (auto evaluator = weak.lock(); evaluator && evaluator->context == context)
            return evaluator;
    return {};
}

void MDLGraphNodeEvaluatorCache::Impl::sweepDeadEntries()
{
    for (auto entry = evaluators.begin(); entry != evaluators.end();) {
        entry->second.remove_if([](const std::weak_ptr<MDLGraphNodeEvaluator>& weak) { return weak.expired(); });
        entry = entry->second.empty() ? evaluators.erase(entry) : std::next(entry);
    }
    addedSinceSweep = 0;
    sweepAfter = std::max<std::size_t>(1024, evaluators.size());
}

std::shared_ptr<MDLGraphNodeEvaluator> MDLGraphNodeEvaluatorCache::Impl::createEvaluator(
    const ContextPtr& context, const Zelk::Data::NodeInstancePath& path)
{
    MDLGraphNodeController* controller = controllerOf(path);
    if (!controller)
        return {};
    for (const EvaluatorKind& kind : leadingKinds)
        if (kind.accepts(context, controller))
            return kind.create(context, path);
    for (const EvaluatorKind& kind : resourceKinds)
        if (kind.accepts(context, controller))
            return kind.create(context, path);
    for (const EvaluatorKind& kind : trailingKinds)
        if (kind.accepts(context, controller))
            return kind.create(context, path);
    return {};
}

MDLGraphNodeEvaluatorCache::MDLGraphNodeEvaluatorCache()
    : impl(std::make_unique<Impl>())
{
    const QSharedPointer<Zelk::IRay::IRayMgr> manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    impl->iRayMgr = manager.data();
    Zelk::IRay::Context* sdkContext = manager ? manager->getContext() : nullptr;
    if (!sdkContext)
        return;
    impl->defaultContext = std::make_shared<MDLGraphNodeEvaluationContext>(sdkContext);
    impl->canvasProvider = MDLDataControl::createPackageCanvasProvider();
    if (const auto images = sdkContext->getImageMgr())
        images->addCanvasProvider(impl->canvasProvider);
}

MDLGraphNodeEvaluatorCache::~MDLGraphNodeEvaluatorCache()
{
    Zelk::IRay::Context* sdkContext = impl->iRayMgr ? impl->iRayMgr->getContext() : nullptr;
    if (const auto images = sdkContext && impl->canvasProvider ? sdkContext->getImageMgr() : nullptr)
        images->removeCanvasProvider(impl->canvasProvider);
}

const std::shared_ptr<MDLGraphNodeEvaluationContext>& MDLGraphNodeEvaluatorCache::getDefaultContext() const
{
    return impl->defaultContext;
}

std::shared_ptr<MDLGraphNodeEvaluator> MDLGraphNodeEvaluatorCache::getEvaluator(
    const Zelk::Data::NodeInstancePath& nodePath, const std::shared_ptr<MDLGraphNodeEvaluationContext>& context)
{
    if (!isEvaluablePath(nodePath))
        return {};
    const ContextPtr effective = context ? context : impl->defaultContext;
    const Impl::Key key = Impl::evaluatorKey(nodePath);
    if (auto found = impl->findEvaluator(key, effective))
        return found;
    const std::pair<Impl::Key, const MDLGraphNodeEvaluationContext*> building(key, effective.get());
    if (std::find(impl->underConstruction.begin(), impl->underConstruction.end(), building) != impl->underConstruction.end())
        return {};
    impl->underConstruction.push_back(building);
    std::shared_ptr<MDLGraphNodeEvaluator> evaluator = Impl::createEvaluator(effective, nodePath);
    impl->underConstruction.erase(std::find(impl->underConstruction.begin(), impl->underConstruction.end(), building));
    // The key is the controller's address, which a controller made after a released one may
    // take again: the dead entries go before a new one, or the list would grow with every
    // graph an export lets go.
    // A dead entry also holds its evaluator's storage (made in one allocation with the counts
    // a weak pointer keeps): the map is swept of dead entries whenever it has grown by its
    // size, so that an export that lets its graphs go one after another keeps none of theirs.
    auto& entries = impl->evaluators[key];
    entries.remove_if([](const std::weak_ptr<MDLGraphNodeEvaluator>& entry) { return entry.expired(); });
    entries.push_back(evaluator);
    if (++impl->addedSinceSweep > impl->sweepAfter)
        impl->sweepDeadEntries();
    return evaluator;
}

} // namespace Dyx::MDLDataEvaluation
