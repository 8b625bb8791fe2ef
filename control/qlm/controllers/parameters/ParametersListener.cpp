/*
 * Turns an insertion message of a parameter list into one round of calls per new parameter, first
 * to the registered modifiers and then to the signal. The listener is kept on the list under a
 * kind key, so everyone who asks for it shares the same instance and the same watchers. Watchers
 * are held as raw pointers, so a modifier must be unregistered before it is deleted.
 */
#include "control/qlm/controllers/parameters/ParametersListener.h"

#include "data/listener/DataMessage.h"
#include "control/qlm/controllers/parameters/ParameterModifier.h"

#include <algorithm>
#include <vector>

namespace Zelk::QLMDataControl {

using QLMData::Content::Parameter;

ParametersListener::ParametersListener(ParameterList* list)
    : m_list(list)
{
}

ParametersListener* ParametersListener::sGetListener(const Data::DataPointerBox<ParameterList>& list)
{
    if (!list)
        return nullptr;
    const void* kind = Data::listenerKey<ParametersListener>();
    if (auto* found = dynamic_cast<ParametersListener*>(list->listenerOfKind(kind)))
        return found;
    auto* listener = new ParametersListener(list.get());
    list->addListener(listener, kind);
    return listener;
}

Data::DataPointerBox<Parameter> ParametersListener::findParameter(const std::string& name) const
{
    if (!m_list)
        return {};
    for (Data::BaseObject* item : *m_list) {
        auto* parameter = static_cast<Parameter*>(item);
        if (parameter->name.value() == name)
            return Data::DataPointerBox<Parameter>(parameter);
    }
    return {};
}

void ParametersListener::removeWatcher(ParameterModifier* modifier)
{
    // Takes out one entry only: a modifier added twice stays registered once, and an unknown one
    // changes nothing.
    const auto found = std::find(watchers.begin(), watchers.end(), modifier);
    if (found != watchers.end())
        watchers.erase(found);
}

void ParametersListener::handleMessage(const Data::DataMessage& message)
{
    if (!m_list || !(message.type & Data::Inserted))
        return;
    // New parameters are collected before anyone is told, because a watcher may change the list
    // and shift its positions. A run of length 3 at first 2 takes children 2, 3 and 4, or just 2
    // and 3 when the list holds four.
    const std::vector<Data::BaseObject*> children(m_list->begin(), m_list->end());
    std::vector<Parameter*> inserted;
    message.edits.walkNewOrder([&](const Data::IndexChangeList::Run& run, int first) {
        if (run.kind != Data::IndexChangeList::Inserted)
            return;
        for (int index = first; index < first + run.length && index < int(children.size()); ++index)
            inserted.push_back(static_cast<Parameter*>(children[std::size_t(index)]));
    });
    for (Parameter* parameter : inserted) {
        Data::DataPointerBox<Parameter> box(parameter);
        const std::string name = parameter->name.value();
        // A watcher may end while another is told (a node rebuilding its parameters).
        const std::vector<ParameterModifier*> told = watchers;
        // A modifier registered during these calls is not in the copy and hears from the next
        // inserted parameter on.
        for (ParameterModifier* modifier : told)
            if (std::find(watchers.begin(), watchers.end(), modifier) != watchers.end())
                modifier->onParameterAdded(box, name);
        parameterInserted(box, name);
    }
}

} // namespace Zelk::QLMDataControl
