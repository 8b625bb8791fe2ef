#include "control/qlm/controllers/parameters/ParametersController.h"

#include "data/listener/Listener.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"

namespace Zelk::QLMDataControl {

using QLMData::Content::Parameter;

namespace {

qsizetype parameterCount(const ParametersController::Sets& sets)
{
    qsizetype count = 0;
    for (const auto& set : sets)
        count += set ? static_cast<qsizetype>(set->parameters().size()) : 0;
    return count;
}

} // namespace

// Hung on the list so that the list's controller is found from the list; deaf, and not
// owned by the list.
class ParametersController::Mark : public Data::ListenerSimple<5, 0>
{
public:
    explicit Mark(ParametersController* controller)
        : controller(controller)
    {
    }
    ParametersController* const controller;

protected:
    void handleMessage(const Data::DataMessage&) override {}
};

ParametersController::ParametersController(const Data::DataPointerBox<ParameterList>& parameters, const Sets& sets,
                                           bool defaultInheritanceFlag)
    : m_parameters(parameters)
{
    const void* kind = Data::listenerKey<Mark>();
    if (m_parameters && !m_parameters->listenerOfKind(kind)) {
        m_mark = std::make_unique<Mark>(this);
        m_parameters->addListener(m_mark.get(), kind);
    }
    build(sets, defaultInheritanceFlag);
}

ParametersController::~ParametersController()
{
    for (ParameterController* controller : std::as_const(m_controllers))
        delete controller;
    if (m_mark && m_parameters)
        m_parameters->removeListener(m_mark.get());
}

void ParametersController::build(const Sets& sets, bool defaultInheritanceFlag)
{
    const Sets kept = sets;
    unsigned int position = 0;
    m_controllers.reserve(m_controllers.size() + parameterCount(kept));
    for (const auto& set : kept) {
        if (!set)
            continue;
        for (const auto& desc : set->parameters()) {
            if (desc->isConnectable && !desc->guiProperties.count("showInProperties"))
                continue;
            if (getParameterController(desc->identifier, QLMData::Desc::ParametersSet::Main))
                continue;
            auto* controller = new ParameterController(desc.get(), defaultInheritanceFlag, set->kind(), m_parameters);
            // Ends with the controller, which holds it.
            controller->setChangeHandler([this, controller] {
                const std::string& identifier = controller->getDesc()->identifier;
                if (m_changeHandler)
                    m_changeHandler(identifier);
                parameterChanged(identifier);
            });
            m_controllers.append(controller);
            parameterControllerAdded(position++);
        }
    }
}

void ParametersController::resetParameterControllers(const Sets& sets, bool defaultInheritanceFlag)
{
    while (!m_controllers.isEmpty()) {
        parameterControllerAboutToBeRemoved(0);
        delete m_controllers.takeFirst();
    }
    build(sets, defaultInheritanceFlag);
}

ParameterController* ParametersController::getParameterController(const std::string& identifier) const
{
    for (ParameterController* controller : m_controllers)
        if (controller->getDesc()->identifier == identifier)
            return controller;
    return nullptr;
}

ParameterController* ParametersController::getParameterController(const std::string& identifier, int kind) const
{
    for (ParameterController* controller : m_controllers)
        if (controller->getDesc()->identifier == identifier && controller->getKind() == kind)
            return controller;
    return nullptr;
}

ParameterController* ParametersController::getParameterController(const Data::DataPointerBox<Parameter>& parameter) const
{
    if (!parameter)
        return nullptr;
    for (ParameterController* controller : m_controllers)
        if (controller->getParameter().get() == parameter.get())
            return controller;
    return nullptr;
}

ParametersController* ParametersController::sGetParametersController(const Data::DataPointerBox<ParameterList>& parameters)
{
    if (!parameters)
        return nullptr;
    const void* kind = Data::listenerKey<Mark>();
    const auto marked = [&]() -> ParametersController* {
        auto* mark = dynamic_cast<Mark*>(parameters->listenerOfKind(kind));
        return mark ? mark->controller : nullptr;
    };
    if (ParametersController* found = marked())
        return found;
    // The owners' controllers are built with their graph's controller.
    Data::BaseObject* owner = parameters->parent();
    using namespace QLMData::Content;
    const bool graphOwned = dynamic_cast<Graph*>(owner) || dynamic_cast<CompInstance*>(owner) ||
                            dynamic_cast<CompFilter*>(owner) || dynamic_cast<CompInputBridge*>(owner);
    if (!graphOwned)
        return nullptr;
    GraphControllerListener::sGetCompGraphController(Data::DataPointerBox<Graph>(Data::findAncestor<Graph>(owner)));
    return marked();
}

} // namespace Zelk::QLMDataControl
