/*
 * Ties one described parameter to a ParameterModifier and passes the modifier's changes on. Static
 * lookup goes the other way, from a parameter in the data to its controller, by way of the list
 * that holds it. A parameter whose value is a function graph also leads to that graph's
 * controller.
 */
#include "control/qlm/controllers/parameters/ParameterController.h"

#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/parameters/ParametersController.h"

namespace Zelk::QLMDataControl {

ParameterController::ParameterController(const QLMData::Desc::DescParameter* desc, bool defaultInheritanceFlag, int kind,
                                         const Data::DataPointerBox<ParameterList>& parameters)
    : m_modifier(std::make_unique<ParameterModifier>(parameters, desc, defaultInheritanceFlag, QString()))
    , m_kind(kind)
    , m_desc(desc)
{
    // On each change the single handler runs first and valueChanged follows, so whoever listens to
    // valueChanged sees the handler's work already done.
    m_modifier->setChangeHandler([this] {
        if (m_changeHandler)
            m_changeHandler();
        valueChanged();
    });
}

ParameterController::~ParameterController() = default;

FuncGraphController* ParameterController::getFuncGraphController() const
{
    const Data::DataPointerBox<QLMData::Content::Parameter> parameter = getParameter();
    // Null when there is no parameter or its value is not a function graph; both cases answer null
    // below.
    auto* graph = parameter ? parameter->paramValue.valueAs<QLMData::Content::FuncGraph>() : nullptr;
    return graph ? GraphControllerListener::sGetFuncGraphController(Data::DataPointerBox<Data::BaseObject>(graph)) : nullptr;
}

ParameterController* ParameterController::sGetParameterController(
    const Data::DataPointerBox<QLMData::Content::Parameter>& parameter)
{
    if (!parameter)
        return nullptr;
    // A parent of another type, or none, gives a null list, and the controllers found for it are
    // tested before use.
    auto* list = dynamic_cast<ParameterList*>(parameter->parent());
    ParametersController* controllers = ParametersController::sGetParametersController(Data::DataPointerBox<ParameterList>(list));
    return controllers ? controllers->getParameterController(parameter) : nullptr;
}

// Both ends count: 5 and 14 are accepted, 4 and 15 are not.
bool isGetFunction(int functionKind)
{
    return functionKind >= 5 && functionKind <= 14;
}

} // namespace Zelk::QLMDataControl
