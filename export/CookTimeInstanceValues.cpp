/*
 * Finds the first instance parameter whose value the cooked graph would ignore and words it as a
 * message. It joins three sources by input identifier: the instance's parameters, the graph's
 * inputs, and the proxy's map from an input to the names of the parameters it fixed at cook time.
 */
#include "export/CookTimeInstanceValues.h"

#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"
#include "control/mdl/nodes/QLMInstanceDefaultsSync.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "package/content/graphs/Graph.h"
#include "package/mdl/MDLGraph.h"
#include "rendering/graph/QLMGraphProxy.h"

#include <QObject>
#include <QStringList>

#include <string>

namespace Dyx::MDLDataEvaluation {

std::optional<QString>
findCookTimeInstanceValue(const MDLDataControl::MDLGraphNodeControllerQLMGraphInstance& controller,
                          const DataRendering::QLMGraphProxy& proxy)
{
    const MDLData::Content::MDLGraphNodeImplementationQLMInstance* instance = controller.getImplementation();
    const Zelk::QLMDataControl::CompGraphController* compositing = controller.getQLMGraphController();
    const auto graph =
        compositing ? compositing->getGraph() : Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>();
    const auto& cookTime = proxy.getCookTimeInputs();
    // With nothing to compare, the answer is the same as when every value is fine.
    if (!instance || !graph || cookTime.empty())
        return std::nullopt;
    for (const Zelk::Data::BaseObject* child : instance->qlmParameters) {
        const auto* parameter = static_cast<const MDLData::Content::MDLParameter*>(child);
        if (parameter->isDefaultValue.value())
            continue;
        for (const Zelk::Data::BaseObject* entry : graph->paraminputs) {
            const auto* input = static_cast<const Zelk::QLMData::Content::ParamInput*>(entry);
            const auto fixed = cookTime.find(input->identifier.value());
            // An input is reported only if it has the parameter's name, stands in the cook-time
            // map and has a default other than the parameter's value. A parameter set explicitly
            // to 0.5 where the default is 0.5 therefore passes. The end() test also guards the use
            // of fixed below.
            if (input->identifier.value() != parameter->name.value() || fixed == cookTime.end() ||
                MDLDataControl::holdsConstantValue(*parameter, input->defaultValue.value()))
                continue;
            QStringList parameters;
            for (const std::string& name : fixed->second)
                parameters << QStringLiteral("\"%1\"").arg(QString::fromStdString(name));
            // The three-argument arg() fills its places in one pass, so a "%2" inside an
            // identifier is not itself replaced.
            return QObject::tr("gives the input '%1' of the QLM graph '%2' a value other than its default, where the "
                               "graph takes the input's default when it is cooked, for the parameter %3: an instance "
                               "cannot change it (set the input's default in the graph, or give the instance the "
                               "default)")
                .arg(QString::fromStdString(input->identifier.value()), QString::fromStdString(instance->path.value()),
                     parameters.join(QStringLiteral(", ")));
        }
    }
    return std::nullopt;
}

} // namespace Dyx::MDLDataEvaluation
