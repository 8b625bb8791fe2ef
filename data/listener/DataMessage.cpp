#include "data/listener/DataMessage.h"

namespace Zelk::Data {

void DataMessage::merge(int bits, const IndexChangeList& script, const std::vector<ModificationItem*>& changes)
{
    type = (type == Deleted || bits == Deleted) ? Deleted : (type | bits);
    edits.merge(script);
    items.insert(items.end(), changes.begin(), changes.end());
}

} // namespace Zelk::Data
