#include "control/qlm/controllers/parameters/ParametersController.h"

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"

#include <algorithm>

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

// Whether a description gets a controller: a connectable one only when shown in properties.
bool isControlled(const QLMData::Desc::DescParameter& desc)
{
    return !desc.isConnectable || desc.guiProperties.count("showInProperties");
}

} // namespace

// Hung on the list so that the list's controller is found from the list, and, until the
// controllers are built, the one listener that hears the list's parameters change. Not owned
// by the list.
class ParametersController::Mark : public Data::ListenerSimple<5, Data::ChildModified | Data::Inserted | Data::Removed>
{
public:
    explicit Mark(ParametersController* controller)
        : controller(controller)
    {
    }
    ParametersController* const controller;

protected:
    void handleMessage(const Data::DataMessage& message) override { controller->onListChanged(message); }
};

ParametersController::ParametersController(const Data::DataPointerBox<ParameterList>& parameters, const Sets& sets,
                                           bool defaultInheritanceFlag, Building building)
    : m_parameters(parameters),
      m_sets(sets),
      m_defaultInheritanceFlag(defaultInheritanceFlag)
{
    const void* kind = Data::listenerKey<Mark>();
    if (m_parameters && !m_parameters->listenerOfKind(kind)) {
        m_mark = std::make_unique<Mark>(this);
        m_parameters->addListener(m_mark.get(), kind);
    }
    // Without the mark no listener of this controller hears the list.
    if (building == Building::Now || (m_parameters && !m_mark))
        build();
}

ParametersController::~ParametersController()
{
    for (ParameterController* controller : std::as_const(m_controllers))
        delete controller;
    if (m_mark && m_parameters)
        m_parameters->removeListener(m_mark.get());
}

void ParametersController::build() const
{
    // Set first: the look-ups below read the controllers made so far without building again.
    m_built = true;
    const qsizetype first = m_controllers.size();
    m_controllers.reserve(m_controllers.size() + parameterCount(m_sets));
    for (const auto& set : m_sets) {
        if (!set)
            continue;
        for (const auto& desc : set->parameters()) {
            if (!isControlled(*desc) || getParameterController(desc->identifier, QLMData::Desc::ParametersSet::Main))
                continue;
            auto* controller = new ParameterController(desc.get(), m_defaultInheritanceFlag, set->kind(), m_parameters);
            // Ends with the controller, which holds it.
            controller->setChangeHandler([this, controller] { tellChange(controller->getDesc()->identifier); });
            m_controllers.append(controller);
        }
    }
    // Told once the list is whole, so that a slot reading it sees every controller.
    for (qsizetype position = first; position < m_controllers.size(); ++position)
        parameterControllerAdded(static_cast<unsigned int>(position));
}

void ParametersController::tellChange(const std::string& identifier) const
{
    if (m_changeHandler)
        m_changeHandler(identifier);
    parameterChanged(identifier);
}

void ParametersController::onListChanged(const Data::DataMessage& message) const
{
    if (m_built || !m_parameters)
        return;
    // Changed and inserted entries are told by name, a removal once without one.
    const std::vector<Data::BaseObject*> children(m_parameters->begin(), m_parameters->end());
    std::vector<std::string> told;
    bool removed = false;
    message.edits.walkNewOrder([&](const Data::IndexChangeList::Run& run, int first) {
        removed = removed || run.kind == Data::IndexChangeList::Removed;
        if (run.kind != Data::IndexChangeList::Modified && run.kind != Data::IndexChangeList::Inserted)
            return;
        for (int index = first; index < first + run.length && index < int(children.size()); ++index) {
            std::string name = static_cast<const Parameter*>(children[std::size_t(index)])->name.value();
            if (getDescription(name) && std::find(told.begin(), told.end(), name) == told.end())
                told.push_back(std::move(name));
        }
    });
    // All that was collected is told, even when a slot builds the controllers meanwhile: their
    // listeners joined during this message and hear only the next.
    for (const std::string& identifier : told)
        tellChange(identifier);
    if (removed)
        tellChange(std::string());
}

void ParametersController::resetParameterControllers(const Sets& sets, bool defaultInheritanceFlag)
{
    while (!m_controllers.isEmpty()) {
        parameterControllerAboutToBeRemoved(0);
        delete m_controllers.takeFirst();
    }
    m_sets = sets;
    m_defaultInheritanceFlag = defaultInheritanceFlag;
    if (m_built)
        build();
}

const QList<ParameterController*>& ParametersController::getParameterControllers() const
{
    if (!m_built)
        build();
    return m_controllers;
}

const QLMData::Desc::DescParameter* ParametersController::getDescription(const std::string& identifier) const
{
    if (m_built) {
        const ParameterController* controller = getParameterController(identifier);
        return controller ? controller->getDesc() : nullptr;
    }
    for (const auto& set : m_sets)
        if (set)
            for (const auto& desc : set->parameters())
                if (desc->identifier == identifier && isControlled(*desc))
                    return desc.get();
    return nullptr;
}

ParameterController* ParametersController::getParameterController(const std::string& identifier) const
{
    if (!m_built)
        build();
    for (ParameterController* controller : m_controllers)
        if (controller->getDesc()->identifier == identifier)
            return controller;
    return nullptr;
}

ParameterController* ParametersController::getParameterController(const std::string& identifier, int kind) const
{
    if (!m_built)
        build();
    for (ParameterController* controller : m_controllers)
        if (controller->getDesc()->identifier == identifier && controller->getKind() == kind)
            return controller;
    return nullptr;
}

ParameterController* ParametersController::getParameterController(const Data::DataPointerBox<Parameter>& parameter) const
{
    if (!parameter)
        return nullptr;
    if (!m_built)
        build();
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
