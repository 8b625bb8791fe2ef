#include "control/qlm/behaviors/DataNotifier.h"

#include "data/container/ContainerList.h"
#include "data/container/ContainerUnion.h"
#include "data/listener/DataMessage.h"
#include "data/modification/ModificationItem.h"

#include <algorithm>
#include <cstdint>

namespace Zelk::QLMDataControl {

bool DataNotifier::Functor::takesTypeOf(const Data::BaseObject&) const
{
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
    forgetDispatches();
}

void DataNotifier::removeFunctor(Functor* functor)
{
    const auto it = std::find_if(functors.begin(), functors.end(),
                                 [functor](const std::unique_ptr<Functor>& owned) { return owned.get() == functor; });
    if (it == functors.end())
        return;
    it->release();
    functors.erase(it);
    forgetDispatches();
}

void DataNotifier::forgetDispatches()
{
    dispatches.clear();
    dispatchCount = 0;
}

void DataNotifier::init(const Data::DataPointerBox<Data::BaseObject>& root)
{
    bridge.reset();
    bridge = std::make_unique<Data::ListenerBridge<3, 8>>();
    bridge->connect(this, &DataNotifier::onDataInserted);
    if (root)
        init(root.get(), nullptr);
}

const DataNotifier::TypeDispatch& DataNotifier::dispatchFor(const Data::BaseObject& object)
{
    const std::type_info* type = &typeid(object);
    // At most half full, so that a probe ends soon at the class or at an empty slot.
    if (2 * (dispatchCount + 1) > dispatches.size()) {
        std::vector<Slot> previous = std::move(dispatches);
        dispatches = std::vector<Slot>(std::max<std::size_t>(64, 2 * previous.size()));
        for (Slot& slot : previous)
            if (slot.type)
                placeOf(slot.type) = std::move(slot);
    }
    Slot& slot = placeOf(type);
    if (!slot.type) {
        slot.type = type;
        slot.dispatch = std::make_unique<TypeDispatch>();
        ++dispatchCount;
        for (const auto& functor : functors)
            if (functor->takesTypeOf(object))
                slot.dispatch->functors.push_back(functor.get());
        slot.dispatch->followed = dynamic_cast<const Data::ContainerListBase*>(&object)
                                  || dynamic_cast<const Data::ContainerUnionBase*>(&object);
    }
    return *slot.dispatch;
}

DataNotifier::Slot& DataNotifier::placeOf(const std::type_info* type)
{
    const std::size_t mask = dispatches.size() - 1;
    // The records are aligned, so the low bits say nothing; a multiplication spreads the rest.
    std::size_t index = ((reinterpret_cast<std::uintptr_t>(type) >> 3) * 0x9E3779B97F4A7C15ull >> 32) & mask;
    while (dispatches[index].type && dispatches[index].type != type)
        index = (index + 1) & mask;
    return dispatches[index];
}

void DataNotifier::init(Data::BaseObject* object, Data::ModificationContext* context)
{
    // Entries stay where they are while the walk adds others.
    const TypeDispatch& dispatch = dispatchFor(*object);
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
        if (item->kind == Data::ModificationItem::ChildInserted && item->object == message.object.get() &&
            !item->partOfLongMove && item->child)
            init(item->child, message.context);
    }
}

} // namespace Zelk::QLMDataControl
