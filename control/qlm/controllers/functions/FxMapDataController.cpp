/*
 * Wraps one FX-map record in a parameters controller built from the description set its type
 * names, and passes that controller's added, removed and changed signals on as its own. Uid and
 * type are read from the record on each call, so they follow its current state. The static lookup
 * goes the other way: it climbs from a record to its graph's controller and picks out the
 * controller that wraps that record.
 */
#include "control/qlm/controllers/functions/FxMapDataController.h"

#include "package/nodes/DataDescAccessor.h"
#include "control/qlm/controllers/functions/FxMapGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/parameters/ParametersController.h"

namespace Zelk::QLMDataControl {

using namespace QLMData;

FxMapDataController::FxMapDataController(const DataBox& box)
    : data(box)
{
    const std::shared_ptr<Desc::Filter> filter = DataDescAccessor::instance()->getFilters().getFilter(Desc::FXMAPS);
    // A type that names no set gets a controller over no description.
    std::shared_ptr<Desc::ParametersSet> set = filter && data ? filter->getParametersSet(data->type.value()) : nullptr;
    const ParametersController::Sets sets = set ? ParametersController::Sets{set} : ParametersController::Sets{};
    parametersController = std::make_unique<ParametersController>(
        Data::DataPointerBox<ParametersController::ParameterList>(data ? &data->parameters : nullptr), sets, false);
    // These connections are made after the parameters controller is built, so parameters created
    // in its constructor are not announced; read the list for those.
    parametersController->parameterControllerAdded.connect([this](unsigned int index) { parameterAddedSignal(index); });
    parametersController->parameterControllerAboutToBeRemoved.connect(
        [this](unsigned int index) { parameterRemovedSignal(index); });
    changeConnection = parametersController->parameterChanged.connect([this](const std::string&) { parameterChangedSignal(); });
}

FxMapDataController::~FxMapDataController()
{
    // Disconnecting first keeps changes raised while the parameters are torn down from reaching
    // parameterChangedSignal.
    changeConnection.disconnect();
    parametersController.reset();
}

unsigned int FxMapDataController::getUid() const
{
    return data ? data->uid.value() : 0;
}

std::string FxMapDataController::getType() const
{
    return data ? data->type.value() : std::string();
}

const QList<ParameterController*>& FxMapDataController::getParameterControllers() const
{
    return parametersController->getParameterControllers();
}

ParameterController* FxMapDataController::getParameterController(const std::string& identifier) const
{
    return parametersController->getParameterController(identifier);
}

FxMapDataController* FxMapDataController::sGetController(const DataBox& record)
{
    // Two steps up: the record's parent is the list and the list's parent is the graph. A null
    // record or a missing parent ends in a null result.
    const Data::BaseObject* list = record ? record->parent() : nullptr;
    Data::BaseObject* graph = list ? list->parent() : nullptr;
    FxMapGraphController* controller =
        graph ? GraphControllerListener::sGetFxMapGraphController(Data::DataPointerBox<Data::BaseObject>(graph)) : nullptr;
    if (!controller)
        return nullptr;
    for (FxMapDataController* candidate : controller->getFxMapDataControllers())
        if (candidate->getData().get() == record.get())
            return candidate;
    return nullptr;
}

} // namespace Zelk::QLMDataControl
