/*
 * Rebuilds a document's nesting from the group IDs in its flat record list, then replaces that
 * list with a depth-first walk of the result. Each record gets a node in a queue, and the loop
 * hangs each node below the one carrying its group ID, or below a root without a record. The walk
 * takes fresh layer IDs from the shared counter for the end markers it inserts.
 */
#include "image/psd/PSDLayerAndMaskInfo.h"

#include <deque>

// The group tree of a document's records, built from their group IDs and walked into the
// file's framed order: an end marker, the group's members, then the group's own record.
namespace Zelk::PSD {

namespace {

class LayerRecordTreeNode
{
public:
    LayerRecordTreeNode(uint16_t* counter, WriterContext* context, std::shared_ptr<LayerRecord> record)
        : mLayerIdCounter(counter), mContext(context), mRecord(std::move(record))
    {
    }

    uint16_t id() const { return mRecord ? mRecord->layerId() : 0; }

    LayerRecordTreeNode* find(uint16_t layerId)
    {
        if (id() == layerId)
            return this;
        for (const auto& child : mChildren) {
            if (LayerRecordTreeNode* found = child->find(layerId))
                return found;
        }
        return nullptr;
    }

    void flattenInto(std::vector<std::shared_ptr<LayerRecord>>& list) const
    {
        // The marker goes in ahead of the children and the record after them: a flagged record 1
        // holding 2 and 3 comes out as marker, 2, 3, 1.
        if (mRecord && (mRecord->mLayerFlags & 0x10)) {
            // Incremented before use, so a counter at 5 gives the marker ID 6 and stays at 6.
            auto marker = std::make_shared<LayerRecord>(++*mLayerIdCounter, mContext);
            marker->setName(QStringLiteral("</Layer group>"));
            marker->setSectionDivider(BoundingSectionDivider);
            list.push_back(std::move(marker));
        }
        for (const auto& child : mChildren)
            child->flattenInto(list);
        if (mRecord)
            list.push_back(mRecord);
    }

    uint16_t* mLayerIdCounter;
    WriterContext* mContext;
    std::shared_ptr<LayerRecord> mRecord;
    std::vector<std::shared_ptr<LayerRecordTreeNode>> mChildren;
};

} // namespace

void LayerInfo::flattenLayerTree()
{
    if (mLayerRecords.empty())
        return;
    std::deque<std::shared_ptr<LayerRecordTreeNode>> queue;
    for (const auto& record : mLayerRecords)
        queue.push_back(std::make_shared<LayerRecordTreeNode>(mLayerIdCounter, mContext, record));
    LayerRecordTreeNode root(mLayerIdCounter, mContext, nullptr);

    while (!queue.empty()) {
        std::shared_ptr<LayerRecordTreeNode> node = queue.front();
        // Popped before the search, so a node cannot find itself in the queue and become its own
        // parent.
        queue.pop_front();
        const uint16_t group = node->mRecord->mGroupId;
        LayerRecordTreeNode* parent = nullptr;
        // Zero means top level; it is also the ID a node without a record reports, so it must not
        // be searched for.
        if (group != 0) {
            for (const auto& child : root.mChildren) {
                if ((parent = child->find(group)))
                    break;
            }
            // A container still queued: only its own ID counts, its descendants are not queued.
            for (auto it = queue.begin(); !parent && it != queue.end(); ++it) {
                if ((*it)->id() == group)
                    parent = it->get();
            }
        }
        (parent ? parent : &root)->mChildren.push_back(std::move(node));
    }

    std::vector<std::shared_ptr<LayerRecord>> flat;
    root.flattenInto(flat);
    mLayerRecords = std::move(flat);
}

} // namespace Zelk::PSD
