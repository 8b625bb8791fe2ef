#pragma once
// The messages data objects send their listeners, and their type bits.

#include "data/listener/IndexChangeList.h"
#include "data/object/BaseObject.h"

#include <vector>

namespace Zelk::Data {

// Message type bits; a listener's mask uses the same bits.
enum DataMessageType : int {
    ChildModified = 1,
    ValueChanged = 2,
    Deleted = 4,
    Inserted = 8,
    Removed = 16,
    Moved = 128,
};

// One change as it travels up the tree.
struct DataMessageDescription
{
    int type = 0;
    IndexChangeList edits;
    std::vector<ModificationItem*> items;
};

// What a listener receives: every change of one object in one modification, merged.
class DataMessage
{
public:
    DataMessage(BaseObject* object, ModificationContext* context) : object(object), context(context) {}

    // ORs the bits (a deletion wins alone), merges the edit script and appends the items.
    void merge(int type, const IndexChangeList& edits, const std::vector<ModificationItem*>& items);
    void merge(const DataMessageDescription& description) { merge(description.type, description.edits, description.items); }
    void merge(const DataMessage& other) { merge(other.type, other.edits, other.items); }

    DataPointerBox<BaseObject> object;
    ModificationContext* context = nullptr;
    int type = 0;
    IndexChangeList edits;
    std::vector<ModificationItem*> items; // owned by the context
};

} // namespace Zelk::Data
