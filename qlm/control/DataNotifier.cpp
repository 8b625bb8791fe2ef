/*
 * Runs a set of functors over a data tree and keeps them applied as the tree grows. The first walk
 * visits the root and its descendants, and listens on containers through one bridge; an insertion
 * message then sends the new child through the same walk. Which functors an object gets is worked
 * out once per dynamic type and cached in dispatches, which is emptied whenever the functor set
 * changes.
 */
#include "qlm/control/DataNotifier.h"

#include "data/container/ContainerList.h"
#include "data/container/ContainerUnion.h"
#include "data/listener/DataMessage.h"
#include "data/modification/ModificationItem.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

bool DataNotifier::Functor::takesTypeOf(const Data::BaseObject&) const
{
    // The answer is cached for the whole type, so an override may depend only on the object's
    // type, not on its values.
    return true;
}

DataNotifier::DataNotifier() = default;

DataNotifier::~DataNotifier()
{
    // No message may reach the functors while they go.
    bridge.reset();
    functors.clear();
}

void DataNotifier::addFunctor(Functor* functor)
{
    functors.emplace_back(functor);
    dispatches.clear();
}

void DataNotifier::removeFunctor(Functor* functor)
{
    const auto it = std::find_if(functors.begin(), functors.end(),
                                 [functor](const std::unique_ptr<Functor>& owned) { return owned.get() == functor; });
    if (it == functors.end())
        return;
    // Ownership goes back to the caller: without the release, erasing the entry would delete the
    // functor.
    it->release();
    functors.erase(it);
    dispatches.clear();
}

void DataNotifier::init(const Data::DataPointerBox<Data::BaseObject>& root)
{
    // Dropping the old bridge first ends the previous listening, so a second init does not report
    // insertions twice.
    bridge.reset();
    bridge = std::make_unique<Data::ListenerBridge<3, 8>>();
    bridge->connect(this, &DataNotifier::onDataInserted);
    if (root)
        init(root.get(), nullptr);
}

const DataNotifier::TypeDispatch& DataNotifier::dispatchFor(const Data::BaseObject& object)
{
    // With 500 objects of one type, takesTypeOf runs once per functor for the first object, and
    // the other 499 reuse the entry.
    const auto [entry, added] = dispatches.try_emplace(&typeid(object));
    if (added) {
        for (const auto& functor : functors)
            if (functor->takesTypeOf(object))
                entry->second.functors.push_back(functor.get());
        entry->second.followed = dynamic_cast<const Data::ContainerListBase*>(&object)
                                 || dynamic_cast<const Data::ContainerUnionBase*>(&object);
    }
    return entry->second;
}

void DataNotifier::init(Data::BaseObject* object, Data::ModificationContext* context)
{
    // Entries stay where they are while the walk adds others.
    const TypeDispatch& dispatch = dispatchFor(*object);
    // A functor must not add or remove functors from apply, as that clears the entry being read
    // here. The context is null during the first walk.
    for (Functor* functor : dispatch.functors)
        functor->apply(*object, context);
    if (dispatch.followed)
        object->addListener(bridge.get());
    object->forEachChild([this, context](Data::BaseObject* child) {
        init(child, context);
        return false;
    });
}

void DataNotifier::onDataInserted(const Data::DataMessage& message)
{
    for (const Data::ModificationItem* item : message.items) {
        // Only insertions into the message's own object count, and a child that is merely being
        // moved is not walked again.
        if (item->kind == Data::ModificationItem::ChildInserted && item->object == message.object.get() &&
            !item->partOfLongMove && item->child)
            init(item->child, message.context);
    }
}

} // namespace Zelk::QLMDataControl
