#pragma once
// The factories that hang behaviours on data objects, and the anchor that keeps them with it.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "control/qlm/behaviors/DataNotifier.h"

#include <functional>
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

class BehaviourAnchor;
class BehaviourRecords;

// What a factory keeps of one behaviour: held by the anchor of its object, in the order the
// behaviours were made, and listed by its factory.
class BehaviourRecord
{
public:
    BehaviourRecord(const BehaviourRecord&) = delete;
    BehaviourRecord& operator=(const BehaviourRecord&) = delete;
    virtual ~BehaviourRecord();

protected:
    // Appended to the factory's records and to the anchor of the object.
    BehaviourRecord(BehaviourRecords& records, Data::BaseObject& object);
    // Attaches the anchor to the object if this record made it; called once the behaviour is
    // attached, where the factories' own listener used to join the object.
    void settle();

private:
    friend class BehaviourAnchor;
    friend class BehaviourRecords;

    BehaviourRecords* m_records;
    BehaviourAnchor* m_anchor;
    BehaviourRecord* m_previous = nullptr;  // in the factory's records
    BehaviourRecord* m_next = nullptr;      // in the factory's records
    BehaviourRecord* m_nextOfObject = nullptr;
    bool m_settles = false; // the anchor is new: settle attaches it
};

// A factory's records in the order they were made, linked through the records themselves.
class BehaviourRecords
{
public:
    BehaviourRecords() = default;
    BehaviourRecords(const BehaviourRecords&) = delete;
    BehaviourRecords& operator=(const BehaviourRecords&) = delete;
    // Deletes every record, oldest first; an anchor left empty leaves its object.
    ~BehaviourRecords();

private:
    friend class BehaviourRecord;

    BehaviourRecord* m_first = nullptr;
    BehaviourRecord* m_last = nullptr;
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
    }

    void apply(const Data::BaseObject& object, Data::ModificationContext* context) override
    {
        if (!T::isApplicable(object))
            return;
        auto& target = const_cast<Data::BaseObject&>(object);
        auto* record = new Record(records, target);
        if (configure)
            configure(&record->behaviour);
        record->behaviour.attach(static_cast<typename T::Target&>(target), context);
        record->settle();
    }

private:
    // The behaviour lives in its record: one allocation per behaviour.
    struct Record : BehaviourRecord
    {
        Record(BehaviourRecords& records, Data::BaseObject& object) : BehaviourRecord(records, object) {}
        using BehaviourRecord::settle;
        T behaviour;
    };

    Configure configure;
    BehaviourRecords records; // last: the records go before the configuration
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
