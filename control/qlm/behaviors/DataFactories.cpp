#include "control/qlm/behaviors/DataFactories.h"

namespace Zelk::QLMDataControl {

// The behaviours of one object, held by a listener the object owns: they go with the object,
// when it is destroyed or at the end of the modification that took its branch out of the tree
// (the branch then loses its listeners). It takes no message, so closing a package records
// nothing for the objects that have behaviours; one anchor serves all the factories of an
// object, which then keeps one listener where it had one per factory.
class BehaviourAnchor : public Data::ListenerBase
{
public:
    // The anchor of the object, made now if need be. The notifier offers an object to all its
    // functors in a row, so the anchor an object's first behaviour made is the last one made.
    static BehaviourAnchor& of(Data::BaseObject& object, bool& made)
    {
        made = !(last && last->object == &object);
        if (made)
            last = new BehaviourAnchor(object);
        return *last;
    }

    ~BehaviourAnchor() override
    {
        if (last == this)
            last = nullptr;
        while (BehaviourRecord* record = first) {
            first = record->m_nextOfObject;
            record->m_anchor = nullptr;
            delete record;
        }
    }

    bool isOwnedByObject() const override { return true; }
    Data::ListenerPriority priority() const override { return static_cast<Data::ListenerPriority>(3); }
    int messageMask() const override { return 0; }
    bool recordsUnheardDeletions() const override { return false; }
    void onDataMessage(const Data::DataMessage&) override {}

    void append(BehaviourRecord* record)
    {
        BehaviourRecord** end = &first;
        while (*end)
            end = &(*end)->m_nextOfObject;
        *end = record;
    }

    // Takes the record out; an anchor left empty leaves its object and is deleted.
    void remove(BehaviourRecord* record)
    {
        for (BehaviourRecord** at = &first; *at; at = &(*at)->m_nextOfObject)
            if (*at == record) {
                *at = record->m_nextOfObject;
                break;
            }
        if (first)
            return;
        object->removeListener(this);
        delete this;
    }

    // The object owns the anchor, so it outlives every use of this pointer.
    Data::BaseObject* const object;

private:
    explicit BehaviourAnchor(Data::BaseObject& object) : object(&object) {}

    BehaviourRecord* first = nullptr;
    static inline thread_local BehaviourAnchor* last = nullptr;
};

BehaviourRecord::BehaviourRecord(BehaviourRecords& records, Data::BaseObject& object)
    : m_records(&records)
    , m_previous(records.m_last)
{
    bool made = false;
    m_anchor = &BehaviourAnchor::of(object, made);
    m_anchor->append(this);
    m_settles = made;
    (m_previous ? m_previous->m_next : records.m_first) = this;
    records.m_last = this;
}

BehaviourRecord::~BehaviourRecord()
{
    (m_previous ? m_previous->m_next : m_records->m_first) = m_next;
    (m_next ? m_next->m_previous : m_records->m_last) = m_previous;
}

void BehaviourRecord::settle()
{
    if (m_settles && m_anchor)
        m_anchor->object->addListener(m_anchor);
    m_settles = false;
}

BehaviourRecords::~BehaviourRecords()
{
    while (BehaviourRecord* record = m_first) {
        if (BehaviourAnchor* anchor = record->m_anchor) {
            record->m_anchor = nullptr;
            anchor->remove(record);
        }
        delete record;
    }
}

} // namespace Zelk::QLMDataControl
