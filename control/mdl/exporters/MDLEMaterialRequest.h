#pragma once
// The one material an MDLE export asks for, and the exposed constants found upstream of the root.

#include "control/mdl/exporters/ExposedParameterBinding.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"

#include <memory>

namespace Dyx::MDLDataControl {

class MDLGraphController;
class MDLGraphNodeEvaluationContext;
class MDLGraphNodeEvaluator;

// The one material an MDLE export asks for: the root's instance as prototype, the graph
// identifier as name, the exposed parameters found below, no annotations. The search tells
// what was left out or cannot be bound, and keeps the calls' evaluators alive.
Zelk::IRay::MaterialToGenerate makeMaterialToGenerate(const std::shared_ptr<MDLGraphNodeEvaluator>& rootEvaluator,
                                                      ExposedParameterSearch& search);

// The exposed constants upstream of the root, breadth first from it (inputs in connector
// order, each constant once, their own inputs not followed); for each, one entry per input it
// feeds (through dots), bound as ExposedParameterSearch::bind says.
ExposedParameterSearch findExposedParameters(MDLGraphController* graph,
                                             const std::shared_ptr<MDLGraphNodeEvaluationContext>& context);

} // namespace Dyx::MDLDataControl
