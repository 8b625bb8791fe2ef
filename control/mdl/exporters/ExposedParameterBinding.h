#pragma once
// The exposed parameters of one material as the exporters found them, with what could not be bound.

#include "control/mdl/checks/DownstreamInputs.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Dyx::MDLDataControl {

class MDLGraphNodeControllerConstant;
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
    std::optional<QString> failure;             // the first parameter that cannot be bound
    std::map<std::string, unsigned int> owners; // parameter name -> uid of its exposed constant

    // Takes the constant's name for its parameters; false (and the failure) when another
    // constant has it: a material has one parameter per name, so one of the two values would
    // be lost. An empty name takes nothing.
    bool claim(const MDLGraphNodeControllerConstant& constant);

    // One entry per argument the constant's link into the input binds: the node's call
    // parameter at the input's index, or for an MDL-graph instance every argument that the
    // referenced constant of that name feeds inside the instance's own evaluation of the
    // referenced graph (through instances of instances alike).
    void bind(const std::string& name, const DownstreamInput& input,
              const std::shared_ptr<MDLGraphNodeEvaluationContext>& context, Zelk::IRay::AnnotationList annotations,
              bool enforceUniform, std::optional<std::int32_t> displayOrder = std::nullopt);
};

} // namespace Dyx::MDLDataControl
