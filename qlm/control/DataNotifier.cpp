#include "qlm/control/DataNotifier.h"

#include "data/container/ContainerList.h"
#include "data/container/ContainerUnion.h"
#include "data/listener/DataMessage.h"
#include "data/modification/ModificationItem.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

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
}

void DataNotifier::removeFunctor(Functor* functor)
{
    const auto it = std::find_if(functors.begin(), functors.end(),
                                 [functor](const std::unique_ptr<Functor>& owned) { return owned.get() == functor; });
    if (it == functors.end())
        return;
    it->release();
    functors.erase(it);
}

void DataNotifier::init(const Data::DataPointerBox<Data::BaseObject>& root)
{
    bridge.reset();
    bridge = std::make_unique<Data::ListenerBridge<3, 8>>();
    bridge->connect(this, &DataNotifier::onDataInserted);
    if (root)
        init(root.get(), nullptr);
}

void DataNotifier::init(Data::BaseObject* object, Data::ModificationContext* context)
{
    for (const auto& functor : functors)
        functor->apply(*object, context);
    if (dynamic_cast<Data::ContainerListBase*>(object) || dynamic_cast<Data::ContainerUnionBase*>(object))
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
