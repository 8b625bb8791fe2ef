/*
 * Collects what a cook must deliver and what it is given, numbering each output in one of two
 * tables. Nodes to cook get records in the output table and an entry each; supplied nodes get
 * records in the input table, with an image where one is found. Both kinds end in the same record
 * function, which hands out the uids that entries and supplied outputs refer to. Adding a live
 * node also extends a text key with the uids and invalidation stamps of controllers, so the key
 * depends on the order of the calls.
 */
#include "cooker/OutList.h"

#include "cooker/NodeBitmap.h"
#include "package/content/graphs/CompNode.h"
#include "control/qlm/renders/GraphRenderCache.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"

#include <QTextStream>

#include <algorithm>

namespace Zelk::Cooker {

namespace {

using QLMData::Content::CompInstance;
using QLMData::Content::CompNode;
using QLMData::Content::CompOutput;
using QLMDataControl::GraphRenderCache;

constexpr std::uint32_t BooleanType = 4;

bool isLive(const Data::NodeInstancePath& node)
{
    return node.node && node.node->isInDataTree() && Data::areAllInDataTree(node.instancePath);
}

// The compositing node the path names while it is in the data tree; null otherwise.
const CompNode* liveCompNode(const Data::NodeInstancePath& node)
{
    return isLive(node) ? dynamic_cast<const CompNode*>(node.node.get()) : nullptr;
}

// An output is judged by its own type, a node by its first output. Null, a node without outputs
// and objects of other types give false.
bool holdsBoolean(const Data::BaseObject* object)
{
    if (const auto* output = dynamic_cast<const CompOutput*>(object))
        return output->comptype.value() == BooleanType;
    if (const auto* node = dynamic_cast<const CompNode*>(object))
        return node->compOutputs.size() > 0 && node->compOutputs.itemAt(0)->comptype.value() == BooleanType;
    return false;
}

// The demand of a render cache: its request parameter when positive, else 0.
std::int32_t demandOf(const GraphRenderCache* entry)
{
    // A missing cache and a request of -1 both give 0; a request of 3 gives 3.
    return entry ? std::max(entry->requestParameter, 0) : 0;
}

void stampRequest(GraphRenderCache* entry)
{
    if (entry)
        entry->requestStamp = GraphRenderCache::nextStamp();
}

QLMDataControl::CompNodeController* controllerOf(Data::BaseObject* object)
{
    auto* node = dynamic_cast<CompNode*>(object);
    return node ? QLMDataControl::CompNodeController::sGetController(QLMDataControl::CompNodeController::NodeBox(node))
                : nullptr;
}

// The same instance path seen from another object (an output of the node).
Data::NodeInstancePath pathOf(Data::BaseObject* object, const Data::NodeInstancePath& node)
{
    // Keeping the instance path makes one output seen through two instances two separate paths.
    return Data::NodeInstancePath(object, node.instancePath);
}

} // namespace

OutList::OutList()
{
    // Reserves buckets for 1024 records per table, so adding that many causes no rehash.
    m_outputs.reserve(1024);
    m_inputs.reserve(1024);
}

OutList::~OutList() = default;

std::int32_t OutList::addRecord(std::unordered_map<std::int32_t, Output>& table, const Data::NodeInstancePath& path,
                                std::uint32_t nodeUid, GraphRenderCache* entry, BoundImage image, std::int32_t count,
                                std::uint8_t flags)
{
    Output record;
    // The uid follows from the table size: with two records present the next is 3. This holds only
    // while no record is erased, since a reused uid would make the emplace below drop the new
    // record.
    record.uid = static_cast<std::int32_t>(table.size()) + 1;
    // A path that is not live still gets a record and a uid, but its object and locator stay empty
    // and its boolean flag is false.
    if (isLive(path)) {
        record.object = path.node;
        record.locator = path;
    }
    record.nodeUid = nodeUid;
    record.image = std::move(image);
    record.count = count;
    record.renderCacheEntry = entry;
    // Only bit 0 is kept: flags of 3 are stored as 1.
    record.flags = static_cast<std::uint8_t>(flags & 1);
    record.asBool = holdsBoolean(record.object.get());
    const std::int32_t uid = record.uid;
    table.emplace(uid, std::move(record));
    return uid;
}

// Entries and records are made in pairs, the entry holding the uid of its record. The key is
// extended once per node, however many outputs it has, and does not tell whether the node was
// requested.
void OutList::addNode(const Data::NodeInstancePath& node, bool requested)
{
    const CompNode* content = liveCompNode(node);
    if (!content)
        return;
    const std::uint32_t nodeUid = content->uid.value();
    const std::uint8_t flags = requested ? 1 : 0;
    if (content->compImplementation.valueAs<CompInstance>()) {
        // The instance's own demand, raised by each output's in turn.
        std::int32_t count = demandOf(QLMDataControl::findRenderCacheEntry(node));
        for (std::size_t index = 0; index < content->compOutputs.size(); ++index) {
            CompOutput* output = content->compOutputs.itemAt(index);
            const Data::NodeInstancePath outputPath = pathOf(output, node);
            GraphRenderCache* entry = QLMDataControl::getRenderCacheEntry(outputPath);
            // The maximum carries over from output to output. With an instance demand of 2 and
            // output demands of 0, 5 and 1, the records get counts of 2, 5 and 5.
            count = std::max(count, demandOf(entry));
            stampRequest(entry);
            const std::int32_t uid = addRecord(m_outputs, outputPath, nodeUid, entry, {}, count, flags);
            m_entries.push_back(std::make_unique<CompNodeOut>(node, output->uid.value(), uid));
        }
    } else {
        GraphRenderCache* entry = QLMDataControl::getRenderCacheEntry(node);
        stampRequest(entry);
        const std::int32_t uid = addRecord(m_outputs, node, nodeUid, entry, {}, demandOf(entry), flags);
        m_entries.push_back(std::make_unique<CompNodeOut>(node, 0, uid));
    }
    appendKey(node, true);
}

// Unlike nodes to cook, supplied nodes get no request stamp and no entry. The tile matters only
// for a plain node without a valid render cache; the outputs of a graph instance take their images
// from their own caches.
void OutList::addSuppliedNode(const Data::NodeInstancePath& node, const Core::UVTileCoordinate* tile)
{
    const CompNode* content = liveCompNode(node);
    if (!content)
        return;
    const std::uint32_t nodeUid = content->uid.value();
    if (content->compImplementation.valueAs<CompInstance>()) {
        for (std::size_t index = 0; index < content->compOutputs.size(); ++index) {
            CompOutput* output = content->compOutputs.itemAt(index);
            const Data::NodeInstancePath outputPath = pathOf(output, node);
            const std::int32_t uid = addInput(outputPath, nodeUid, QLMDataControl::getRenderCacheEntry(outputPath));
            m_suppliedOutputs.push_back({node, output->uid.value(), uid});
        }
    } else {
        GraphRenderCache* entry = QLMDataControl::getRenderCacheEntry(node);
        BoundImage image;
        // A valid render cache wins over the bitmap. When neither gives an image, the node is
        // still recorded, with an empty image and whatever cache entry was found.
        if (entry && entry->isValid()) {
            image = entry->getSharedResult();
        } else if (BoundImage bitmap = nodeBitmap(controllerOf(node.node.get()), tile)) {
            // The bitmap stands for the node: the record shows no render cache.
            image = std::move(bitmap);
            entry = nullptr;
        }
        const std::int32_t uid = addInputValue(node, nodeUid, entry, std::move(image));
        m_suppliedOutputs.push_back({node, 0, uid});
    }
    // The node's own stamp is left out, so its invalidation alone does not change the key; the
    // stamps of its instance nodes still count.
    appendKey(node, false);
}

void OutList::appendKey(const Data::NodeInstancePath& node, bool withStamp)
{
    // Append mode keeps what earlier nodes wrote. The stream writes its buffered text to the key
    // when it is destroyed at the end of the function.
    QTextStream stream(&m_key, QIODevice::WriteOnly | QIODevice::Append);
    if (const QLMDataControl::CompNodeController* controller = controllerOf(node.node.get())) {
        stream << controller->getUid();
        if (withStamp)
            stream << static_cast<qulonglong>(controller->getLastInvalidationId());
    }
    // Instance nodes that are gone, outside the data tree or without a controller add nothing to
    // the key.
    for (const Data::NodeInstancePath::Box& instance : node.instancePath)
        if (instance && instance->isInDataTree())
            if (const QLMDataControl::CompNodeController* controller = controllerOf(instance.get()))
                stream << controller->getUid() << static_cast<qulonglong>(controller->getLastInvalidationId());
}

// Adds the entry alone: no record, no uid and no key text. The records of a graph's outputs come
// from addGraphOutput.
void OutList::addGraph(Data::BaseObject* graph)
{
    m_entries.push_back(std::make_unique<GraphOut>(graph));
}

// Adds a record without an entry, and stores the caller's count as given instead of reading the
// demand from the cache.
std::int32_t OutList::addGraphOutput(const Data::NodeInstancePath& path, std::uint32_t nodeUid, GraphRenderCache* entry,
                                     std::int32_t count, std::uint8_t flags)
{
    stampRequest(entry);
    return addRecord(m_outputs, path, nodeUid, entry, {}, count, flags);
}

std::int32_t OutList::addInput(const Data::NodeInstancePath& path, std::uint32_t nodeUid, GraphRenderCache* entry)
{
    // An invalid or missing cache leaves the image empty, but the record is made and keeps the
    // cache pointer either way.
    BoundImage image = entry && entry->isValid() ? entry->getSharedResult() : BoundImage();
    return addRecord(m_inputs, path, nodeUid, entry, std::move(image), -1, 0);
}

std::int32_t OutList::addInputValue(const Data::NodeInstancePath& path, std::uint32_t nodeUid, GraphRenderCache* entry,
                                    BoundImage image)
{
    // The image is stored as given, even when empty; the validity of the cache is not consulted.
    return addRecord(m_inputs, path, nodeUid, entry, std::move(image), -1, 0);
}

// False for an empty list, and for one that holds node outputs only.
bool OutList::hasGraphEntries() const
{
    for (const auto& entry : m_entries)
        if (entry->kind() != OutEntry::CompNodeKind)
            return true;
    return false;
}

void OutList::clear()
{
    // Drops the entries only. The tables, the supplied outputs and the key stay, so uids already
    // handed out remain valid and later records continue the numbering.
    m_entries.clear();
}

} // namespace Zelk::Cooker
