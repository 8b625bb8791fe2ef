#include "control/mdl/nodes/QLMInstanceDefaultsSync.h"

#include "data/modification/ModificationContext.h"
#include "package/mdl/MDLGraph.h"
#include "package/content/values/ConstantValues.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/TweakInputController.h"

#include <QCoreApplication>

#include <type_traits>
#include <utility>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

namespace QLM = Zelk::QLMData::Content;

enum class Outcome { OtherKind, Unchanged, Changed };

template <class From, class To>
struct Row
{
};

template <class Attribute>
using ValueOf = std::remove_cvref_t<decltype(std::declval<const Attribute&>().value())>;

// A constant of kind From gives the parameter a To of the same components (the unsigned
// 32-bit constant one int). Without a context only the outcome is told.
template <class From, class To>
bool tryRow(Row<From, To>, Zelk::Data::ModificationContext* context, MDLData::Content::MDLParameter& parameter,
            const Zelk::Data::BaseObject* constant, Outcome& outcome)
{
    const auto* source = dynamic_cast<const From*>(constant);
    if (!source)
        return false;
    ValueOf<To> value{};
    if constexpr (std::is_same_v<From, QLM::ConstantValueInt32>)
        value[0] = static_cast<int>(source->value());
    else
        value = source->value();
    const auto* current = parameter.value.valueAs<To>();
    outcome = current && current->value() == value ? Outcome::Unchanged : Outcome::Changed;
    if (context && outcome == Outcome::Changed) {
        auto* made = new To;
        made->setValueWithoutHistory(value);
        parameter.value.setValue(*context, made);
    }
    return true;
}

Outcome applyConstant(Zelk::Data::ModificationContext* context, MDLData::Content::MDLParameter& parameter, const Zelk::Data::BaseObject* constant)
{
    Outcome outcome = Outcome::OtherKind;
    if (!constant)
        return outcome;
    // The rows in the order they are tried; a lone float has none.
    (void)(tryRow(Row<QLM::ConstantValueBool, ValueBool>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueInt32, ValueInt1>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueInt1, ValueInt1>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueInt2, ValueInt2>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueInt3, ValueInt3>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueInt4, ValueInt4>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueFloat1, ValueFloat1>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueFloat2, ValueFloat2>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueFloat3, ValueFloat3>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueFloat4, ValueFloat4>{}, context, parameter, constant, outcome)
           || tryRow(Row<QLM::ConstantValueString, ValueString>{}, context, parameter, constant, outcome));
    return outcome;
}

// The default of the graph's tweak input of that identifier; null when there is none.
const Zelk::Data::BaseObject* tweakDefault(const Zelk::QLMDataControl::CompGraphController& graph, const std::string& identifier)
{
    const Zelk::QLMDataControl::InputsController* inputs = graph.getInputsController();
    const Zelk::QLMDataControl::TweakInputController* input = inputs ? inputs->getTweakInputByIdentifierString(identifier) : nullptr;
    const auto& data = input ? input->getData() : Zelk::Data::DataPointerBox<QLM::ParamInput>();
    return data ? data->defaultValue.value() : nullptr;
}

// Runs over the parameters marked default; true when one of them takes another value.
bool walkDefaults(Zelk::Data::ModificationContext* context, MDLGraphNodeImplementationQLMInstance& instance,
                  const Zelk::QLMDataControl::CompGraphController& graph)
{
    bool changed = false;
    for (Zelk::Data::BaseObject* child : instance.qlmParameters) {
        auto* parameter = static_cast<MDLData::Content::MDLParameter*>(child);
        if (parameter->isDefaultValue.value())
            changed = applyConstant(context, *parameter, tweakDefault(graph, parameter->name.value())) == Outcome::Changed
                      || changed;
    }
    return changed;
}

} // namespace

QString qlmInstanceDefaultsSyncText()
{
    return QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphNodeControllerQLMGraphInstance",
                                       "Synchronize QLM Graph instance input's default values");
}

bool setParameterValueFromConstant(Zelk::Data::ModificationContext& context, MDLData::Content::MDLParameter& parameter,
                                   const Zelk::Data::BaseObject* constant)
{
    return applyConstant(&context, parameter, constant) != Outcome::OtherKind;
}

bool holdsConstantValue(const MDLData::Content::MDLParameter& parameter, const Zelk::Data::BaseObject* constant)
{
    // Without a context nothing is changed.
    return applyConstant(nullptr, const_cast<MDLData::Content::MDLParameter&>(parameter), constant) != Outcome::Changed;
}

bool hasStaleQLMInstanceDefaults(MDLGraphNodeImplementationQLMInstance& instance,
                                 const Zelk::QLMDataControl::CompGraphController& graph)
{
    return walkDefaults(nullptr, instance, graph);
}

bool synchronizeQLMInstanceDefaults(Zelk::Data::ModificationContext& context, MDLGraphNodeImplementationQLMInstance& instance,
                                    const Zelk::QLMDataControl::CompGraphController& graph)
{
    walkDefaults(&context, instance, graph);
    return true;
}

} // namespace Dyx::MDLDataControl
