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
    const auto found = std::find(watchers.begin(), watchers.end(), modifier);
    if (found != watchers.end())
        watchers.erase(found);
}

void ParametersListener::handleMessage(const Data::DataMessage& message)
{
    if (!m_list || !(message.type & Data::Inserted))
        return;
    // The script walks the list in its new order: kept and moved-here entries step over
    // one entry each, inserted ones are told, removed and moved-away ones take no place.
    const std::vector<Data::BaseObject*> children(m_list->begin(), m_list->end());
    std::size_t cursor = 0;
    std::vector<Parameter*> inserted;
    for (const auto& run : message.edits.runs()) {
        switch (run.kind) {
        case Data::IndexChangeList::Keep:
        case Data::IndexChangeList::Modified:
            cursor = run.length < 0 && static_cast<std::size_t>(-run.length) > cursor ? 0 : cursor + run.length;
            break;
        case Data::IndexChangeList::MovedTo:
            cursor += run.length;
            break;
        case Data::IndexChangeList::Inserted:
            for (int i = 0; i < run.length && cursor < children.size(); ++i, ++cursor)
                inserted.push_back(static_cast<Parameter*>(children[cursor]));
            break;
        default:
            break;
        }
    }
    for (Parameter* parameter : inserted) {
        Data::DataPointerBox<Parameter> box(parameter);
        const std::string name = parameter->name.value();
        // A watcher may end while another is told (a node rebuilding its parameters).
        const std::vector<ParameterModifier*> told = watchers;
        for (ParameterModifier* modifier : told)
            if (std::find(watchers.begin(), watchers.end(), modifier) != watchers.end())
                modifier->onParameterAdded(box, name);
        parameterInserted(box, name);
    }
}

} // namespace Zelk::QLMDataControl
