#include "cooker/structures/FuncGraphStruct.h"

#include "package/content/descriptions/DescFunction.h"

#include <algorithm>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

bool funcInputLess(const FuncConnection& a, const FuncConnection& b)
{
    return std::strcmp(a.identifier ? a.identifier : "", b.identifier ? b.identifier : "") < 0;
}

} // namespace

FuncConnection* FuncNodeStruct::findInput(const char* identifier)
{
    FuncConnection key;
    key.identifier = identifier;
    auto it = std::lower_bound(inputs.begin(), inputs.end(), key, funcInputLess);
    if (it == inputs.end() || funcInputLess(key, *it))
        return nullptr;
    return &*it;
}

const FuncConnection* FuncNodeStruct::findInput(const char* identifier) const
{
    return const_cast<FuncNodeStruct*>(this)->findInput(identifier);
}

std::uint32_t FuncNodeStruct::findInputUid(const char* identifier) const
{
    const FuncConnection* input = findInput(identifier);
    return input ? input->sourceUid : 0;
}

FuncNodeStruct* FuncNodeStruct::inputSource(const char* identifier) const
{
    const FuncConnection* input = findInput(identifier);
    return input ? input->source : nullptr;
}

int FuncNodeStruct::kind() const
{
    return function ? function->typeId : -1;
}

void FuncNodeStruct::sortInputs()
{
    std::stable_sort(inputs.begin(), inputs.end(), funcInputLess);
}

std::shared_ptr<FunctionStruct> FuncNodeStruct::findByAdditionalData(
    const FunctionMap& functions, const FuncNodeStruct& node)
{
    QString url;
    if (node.data)
        url = QString::fromStdString(boost::get<std::string>(node.data->value));
    const auto it = functions.find(url);
    return it == functions.end() ? nullptr : it->second;
}

FuncNodeStruct& FuncGraphStruct::appendNode(FuncNodeStruct&& node)
{
    if (nodes.size() < nodes.capacity()) {
        FuncNodeStruct& added = nodes.emplace_back(std::move(node));
        added.graph = this;
        return added;
    }
    // Remember positions, then let the vector move every node into its new storage.
    const FuncNodeStruct* oldBase = nodes.data();
    const std::ptrdiff_t outputIndex = outputNode ? outputNode - oldBase : -1;
    std::vector<std::ptrdiff_t> sourceIndexes;
    for (const FuncNodeStruct& existing : nodes)
        for (const FuncConnection& input : existing.inputs)
            sourceIndexes.push_back(input.source ? input.source - oldBase : -1);
    for (const FuncConnection& input : node.inputs)
        sourceIndexes.push_back(input.source ? input.source - oldBase : -1);

    nodes.emplace_back(std::move(node));
    FuncNodeStruct* base = nodes.data();
    std::size_t next = 0;
    for (FuncNodeStruct& moved : nodes) {
        moved.graph = this;
        for (FuncConnection& input : moved.inputs) {
            const std::ptrdiff_t index = sourceIndexes[next++];
            input.source = index < 0 ? nullptr : base + index;
        }
    }
    outputNode = outputIndex < 0 ? nullptr : base + outputIndex;
    return nodes.back();
}

} // namespace Zelk::Cooker::Detail
