#pragma once

#include "mdl/sdk/GeneratedMDLModule.h"

#include <list>
#include <memory>

namespace Dyx::MDLDataControl {

class MDLGraphController;
class MDLGraphNodeEvaluationContext;
class MDLGraphNodeEvaluator;

// The one material an MDLE export asks for: the root's instance as prototype, the graph
// identifier as name, the exposed parameters found below, no annotations.
Zelk::IRay::MaterialToGenerate makeMaterialToGenerate(const std::shared_ptr<MDLGraphNodeEvaluator>& rootEvaluator);

// The exposed constants upstream of the root, breadth first from it (inputs in connector
// order, each constant once, their own inputs not followed); for each, one entry per node
// it feeds (through dots), bound to that node's call parameter at the input's index.
// Entries whose node has no evaluator, call or parameter there are left out.
std::list<Zelk::IRay::ExposedParameter> findExposedParameters(
    MDLGraphController* graph, const std::shared_ptr<MDLGraphNodeEvaluationContext>& context);

} // namespace Dyx::MDLDataControl
