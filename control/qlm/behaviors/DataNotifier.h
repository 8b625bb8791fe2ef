#pragma once
// Runs the behaviour factories on every object of the open packages and on every inserted branch.

#include "data/listener/Listener.h"

#include <QObject>

#include <memory>
#include <typeinfo>
#include <vector>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl {

// Gives every data object of the open packages its behaviours: the functors run on every
// object under the root at init, and then on every branch inserted into a list or union
// container the notifier has visited, inside the inserting modification.
class DataNotifier : public QObject
{
    Q_OBJECT

public:
    // A factory of behaviours: it decides by itself whether the object concerns it.
    class Functor
    {
    public:
        virtual ~Functor() = default;
        // Whether objects of this object's class may concern the functor at all: asked once
        // per class, the answer holding for every later object of that class.
        virtual bool takesTypeOf(const Data::BaseObject& object) const;
        // context is null during the walk of init.
        virtual void apply(const Data::BaseObject& object, Data::ModificationContext* context) = 0;
    };

    DataNotifier();
    ~DataNotifier() override;

    // The notifier owns the functor from now on.
    void addFunctor(Functor* functor);
    // Hands the functor back to the caller; an unknown pointer changes nothing.
    void removeFunctor(Functor* functor);
    const std::vector<std::unique_ptr<Functor>>& getFunctors() const { return functors; }

    // Replaces the bridge and walks the root's tree.
    void init(const Data::DataPointerBox<Data::BaseObject>& root);

private:
    // What an object's class gets: the functors it may concern, in their order, and whether
    // its objects are containers whose insertions the notifier follows.
    struct TypeDispatch
    {
        std::vector<Functor*> functors;
        bool followed = false;
    };

    struct Slot;
    const TypeDispatch& dispatchFor(const Data::BaseObject& object);
    // The slot of the class, or the empty slot where it would go.
    Slot& placeOf(const std::type_info* type);
    void forgetDispatches();
    void init(Data::BaseObject* object, Data::ModificationContext* context);
    void onDataInserted(const Data::DataMessage& message);

    std::unique_ptr<Data::ListenerBridge<3, 8>> bridge;
    std::vector<std::unique_ptr<Functor>> functors;
    // By the address of the class's type_info (a class seen under two addresses gets two
    // equal entries), in an open-addressed table of a power-of-two size: the walk of a large
    // package looks a class up for each of its objects. Emptied whenever the functors change.
    struct Slot
    {
        const std::type_info* type = nullptr;
        std::unique_ptr<TypeDispatch> dispatch;
    };
    std::vector<Slot> dispatches;
    std::size_t dispatchCount = 0;
};

} // namespace Zelk::QLMDataControl
