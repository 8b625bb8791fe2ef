#pragma once

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "qlm/control/DataNotifier.h"

#include <functional>
#include <list>
#include <memory>
#include <utility>

namespace Zelk::QLMDataControl {

// A functor of behaviour T, offered only objects whose class is a T::Target.
template <class T>
class TargetFunctor : public DataNotifier::Functor
{
public:
    bool takesTypeOf(const Data::BaseObject& object) const override
    {
        return dynamic_cast<const typename T::Target*>(&object) != nullptr;
    }
};

// One behaviour T per matching object, deleted with the object (or with the factory).
// T provides a static isApplicable(const BaseObject&), true only for a T::Target (the
// content type it takes; the notifier offers a T only objects of such classes), a default
// constructor and attach(Target&, context).
template <class T>
class DataDynamicFactory : public TargetFunctor<T>
{
public:
    using Configure = std::function<void(T*)>;

    explicit DataDynamicFactory(Configure configure = Configure())
        : configure(std::move(configure))
    {
        listener.connect([this](const Data::DataMessage& message) { onDeleted(message); });
    }

    ~DataDynamicFactory() override
    {
        for (auto& [object, behaviour] : behaviours) {
            if (object && object->isInDataTree())
                object->removeListener(&listener);
            delete behaviour;
        }
    }

    void apply(const Data::BaseObject& object, Data::ModificationContext* context) override
    {
        if (!T::isApplicable(object))
            return;
        auto* behaviour = new T;
        if (configure)
            configure(behaviour);
        auto& target = const_cast<Data::BaseObject&>(object);
        behaviour->attach(static_cast<typename T::Target&>(target), context);
        target.addListener(&listener);
        behaviours.emplace_back(Data::DataPointerBox<Data::BaseObject>(&target), behaviour);
    }

private:
    void onDeleted(const Data::DataMessage& message)
    {
        for (auto it = behaviours.begin(); it != behaviours.end(); ++it) {
            if (it->first.get() == message.object.get()) {
                delete it->second;
                behaviours.erase(it);
                return;
            }
        }
    }

    Data::ListenerBridge<3, 4> listener;
    std::list<std::pair<Data::DataPointerBox<Data::BaseObject>, T*>> behaviours;
    Configure configure;
};

// Every matching object goes to one shared T.
template <class T>
class DataStaticFactory : public TargetFunctor<T>
{
public:
    void apply(const Data::BaseObject& object, Data::ModificationContext* context) override
    {
        if (T::isApplicable(object))
            instance().attach(static_cast<typename T::Target&>(const_cast<Data::BaseObject&>(object)), context);
    }

    static T& instance()
    {
        static T shared;
        return shared;
    }
};

} // namespace Zelk::QLMDataControl
