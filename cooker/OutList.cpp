#include "cooker/OutList.h"

#include "qlm/content/CompNode.h"

#include <QTextStream>

namespace Zelk::Cooker {

namespace {

using namespace QLMData::Content;

constexpr std::uint32_t BooleanType = 4;

bool isLive(const Data::NodeInstancePath& node)
{
    return node.node && node.node->isInDataTree() && Data::areAllInDataTree(node.instancePath);
}

bool holdsBoolean(const Data::BaseObject* object)
{
    if (const auto* output = dynamic_cast<const CompOutput*>(object))
        return output->comptype.value() == BooleanType;
    if (const auto* node = dynamic_cast<const CompNode*>(object))
        return node->compOutputs.size() > 0 && node->compOutputs.itemAt(0)->comptype.value() == BooleanType;
    return false;
}

} // namespace

OutList::OutList()
{
    m_outputs.reserve(1024);
    m_inputs.reserve(1024);
}

OutList::~OutList() = default;

std::int32_t OutList::addRecord(std::unordered_map<std::int32_t, Output>& table, Data::BaseObject* object,
                                std::uint32_t nodeUid, std::int32_t count, std::uint8_t flags)
{
    Output record;
    record.uid = static_cast<std::int32_t>(table.size()) + 1;
    record.object = Data::DataPointerBox<Data::BaseObject>(object);
    record.nodeUid = nodeUid;
    record.count = count;
    record.flags = static_cast<std::uint8_t>(flags & 1);
    record.asBool = holdsBoolean(object);
    const std::int32_t uid = record.uid;
    table.emplace(uid, std::move(record));
    return uid;
}

void OutList::addNode(const Data::NodeInstancePath& node, bool requested)
{
    if (!isLive(node))
        return;
    const auto* content = dynamic_cast<const CompNode*>(node.node.get());
    if (!content)
        return;
    const std::uint32_t nodeUid = content->uid.value();
    const std::uint8_t flags = requested ? 1 : 0;
    if (content->compImplementation.valueAs<CompInstance>()) {
        for (std::size_t index = 0; index < content->compOutputs.size(); ++index) {
            CompOutput* output = content->compOutputs.itemAt(index);
            const std::int32_t uid = addRecord(m_outputs, output, nodeUid, 0, flags);
            m_entries.push_back(std::make_unique<CompNodeOut>(node, output->uid.value(), uid));
        }
    } else {
        const std::int32_t uid = addRecord(m_outputs, node.node.get(), nodeUid, 0, flags);
        m_entries.push_back(std::make_unique<CompNodeOut>(node, 0, uid));
    }
    // The node and the instance nodes leading to it, by uid.
    QTextStream stream(&m_key, QIODevice::WriteOnly | QIODevice::Append);
    stream << nodeUid;
    for (const Data::NodeInstancePath::Box& instance : node.instancePath)
        if (const auto* instanceNode = dynamic_cast<const CompNode*>(instance.get()))
            stream << instanceNode->uid.value();
}

void OutList::addGraph(Data::BaseObject* graph)
{
    m_entries.push_back(std::make_unique<GraphOut>(graph));
}

std::int32_t OutList::addGraphOutput(Data::BaseObject* object, std::uint32_t nodeUid, std::int32_t count,
                                     std::uint8_t flags)
{
    return addRecord(m_outputs, object, nodeUid, count, flags);
}

std::int32_t OutList::addInput(Data::BaseObject* object, std::uint32_t nodeUid)
{
    return addRecord(m_inputs, object, nodeUid, -1, 0);
}

bool OutList::hasGraphEntries() const
{
    for (const auto& entry : m_entries)
        if (entry->kind() != OutEntry::CompNodeKind)
            return true;
    return false;
}

void OutList::clear()
{
    m_entries.clear();
}

} // namespace Zelk::Cooker
