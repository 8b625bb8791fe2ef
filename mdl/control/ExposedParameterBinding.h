#pragma once

#include "mdl/control/DownstreamInputs.h"
#include "mdl/sdk/GeneratedMDLModule.h"

#include <QString>
#include <QStringList>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Dyx::MDLDataControl {

class MDLGraphNodeEvaluationContext;
class MDLGraphNodeEvaluator;

// The exposed parameters of one material as the exporters found them, with what could not
// be bound: a link that reaches no argument of the material (an MDL-graph instance whose
// constant of that name feeds nothing) is left out with one warning line; a link whose
// argument cannot be found in the evaluation fails the export with one line.
struct ExposedParameterSearch
{
    std::list<Zelk::IRay::ExposedParameter> parameters;
    // The evaluators that own the parameters' calls: kept alive with the search.
    std::vector<std::shared_ptr<MDLGraphNodeEvaluator>> evaluators;
    QStringList skipped;
    QString failure;

    // One entry per argument the constant's link into the input binds: the node's call
    // parameter at the input's index, or for an MDL-graph instance every argument that the
    // referenced constant of that name feeds inside the instance's own evaluation of the
    // referenced graph (through instances of instances alike).
    void bind(const std::string& name, const DownstreamInput& input,
              const std::shared_ptr<MDLGraphNodeEvaluationContext>& context, Zelk::IRay::AnnotationList annotations,
              bool enforceUniform);
};

} // namespace Dyx::MDLDataControl
