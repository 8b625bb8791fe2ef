/*
 * Puts a transformation node between a filter and an input whose size does not suit it. For each
 * consumer that takes conversions, every connection passes a filter by name and type, then a
 * comparison of the cached sizes, and only then is a node made, wired in and given its size
 * inheritance. The decision and the new node both draw on cached values, so those have to be
 * computed before this pass. New nodes are gathered apart and join the graph at the end.
 */
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/passes/CookPasses.h"
#include "cooker/passes/NodeMaking.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/writers/ContentId.h"
#include "package/nodes/Filters.h"

#include <cstdlib>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

namespace Desc = QLMData::Desc;

constexpr std::uint32_t relativeToInput = 2;
constexpr std::uint32_t relativeToUnset = 0xFFFFFFFF;

bool isFunctionDriven(const CompNodeStruct& node)
{
    // Without cached values the size counts as constant.
    if (!node.cachedValues)
        return false;
    const auto it = node.cachedValues->find("outputsize");
    return it != node.cachedValues->end() && it->second.program.has_value();
}

// Passing this test also guarantees a filter, which the helpers below dereference without
// checking.
bool takesConversions(const CompNodeStruct& node)
{
    if (node.kind != CompNodeStruct::FilterNode || !node.filter)
        return false;
    const int id = node.filter->typeId;
    return id != Desc::TRANSFORMATION && id != Desc::PIXELPROCESSOR && id != Desc::VALUEPROCESSOR;
}

bool connectionConsidered(const CompNodeStruct& consumer, const Connection& connection)
{
    const int id = consumer.filter->typeId;
    // A connection without an identifier is compared as an empty name: it is passed over for
    // FXMAPS but considered for DYNGRADIENT.
    const char* name = connection.identifier ? connection.identifier : "";
    if (id == Desc::FXMAPS)
        return std::strcmp(name, "background") == 0;
    if (id == Desc::DYNGRADIENT)
        return std::strcmp(name, "input2") != 0;
    return true;
}

// A difference of more than 1 on either axis is enough, and so is a size driven by a function on
// one side only, even when the sizes agree. A difference of 1 matters to the two blurs in both
// directions; for other filters only when the consumer is the larger one and the source tiles on
// that axis. With dx = 1 and dy = 0, tiling 1 gives true and tiling 2 gives false; with dx = -1
// both give false.
bool conversionNeeded(CookPassContext& pass, CompNodeStruct& consumer, CompNodeStruct& source)
{
    const auto consumerSize = pass.values.getCachedNodeValue<Data::Vec<int, 2>>(consumer, "outputsize");
    const auto sourceSize = pass.values.getCachedNodeValue<Data::Vec<int, 2>>(source, "outputsize");
    const int dx = consumerSize[0] - sourceSize[0];
    const int dy = consumerSize[1] - sourceSize[1];
    if (std::abs(dx) > 1 || std::abs(dy) > 1)
        return true;
    if (isFunctionDriven(consumer) != isFunctionDriven(source))
        return true;
    const int id = consumer.filter->typeId;
    if ((dx != 0 || dy != 0) && (id == Desc::BLUR || id == Desc::DIRMOTIONBLUR))
        return true;
    const int tiling = pass.values.getCachedNodeValue<int>(source, "tiling");
    return (dx >= 1 && (tiling & 1)) || (dy >= 1 && (tiling & 2));
}

// The "transformation" that resamples source to the consumer's size; ordinal counts the
// conversions already made for this consumer.
boost::intrusive_ptr<CompNodeStruct> makeConversion(CookPassContext& pass, CompNodeStruct& consumer,
                                                    CompNodeStruct& source, std::uint32_t ordinal)
{
    // The key is laid out byte by byte, low byte first, so the uid does not depend on the
    // machine's byte order. Byte 5, for instance, is words[1] >> 8. The ordinal keeps the uids'
    // keys apart when one source feeds two inputs of the same consumer.
    unsigned char key[8];
    const std::uint32_t words[2] = {source.uid, ordinal};
    for (int i = 0; i < 8; ++i)
        key[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    const std::uint32_t uid = murmurHash3x86_32(key, sizeof key, consumer.uid);
    auto node = makeFilterNode(pass, consumer.graph, uid, source.type, Desc::TRANSFORMATION);
    Connection input;
    input.identifier = "input1";
    input.sourceUid = source.uid;
    input.source = &source;
    node->inputs.push_back(input);
    for (const Connection& connection : consumer.inputs) {
        if (connection.identifier && connection.identifier[0] == '#')
            node->inputs.push_back(connection);
    }
    node->inputValues = consumer.inputValues;
    const auto consumerFormat = static_cast<unsigned int>(pass.values.getCachedNodeValue<int>(consumer, "format"));
    const auto sourceFormat = static_cast<unsigned int>(pass.values.getCachedNodeValue<int>(source, "format"));
    // The conversion takes the larger of the two format numbers. The map is copied before it is
    // changed, because writing through the shared pointer would change the consumer's format too;
    // with consumer 0 and source 1 only the conversion becomes 1.
    if (sourceFormat > consumerFormat) {
        node->cachedValues = std::make_shared<InheritedValueMap>(*consumer.cachedValues);
        (*node->cachedValues)["format"].value = sourceFormat;
    } else {
        node->cachedValues = consumer.cachedValues;
    }
    return node;
}

// Size inheritance of the conversion: on the consumer's primary input it takes over the
// consumer's "outputsize" and primary-input source; on any other input it follows the
// consumer's size.
void inheritSize(CompNodeStruct& conversion, CompNodeStruct& consumer, const Connection& connection)
{
    const auto set = consumer.filter->getMainParametersSet();
    const Desc::DescParameter* primary = set ? set->distinguishedParameter() : nullptr;
    if (!primary || !connection.identifier || primary->identifier != connection.identifier) {
        conversion.passValue = &consumer;
        return;
    }
    const auto size = consumer.parameters.find("outputsize");
    if (size != consumer.parameters.end()) {
        conversion.parameters.emplace(size->first, size->second);
        const std::uint32_t relativeTo = size->second->relativeTo;
        // The consumer loses its size only when it has no separate primary-input source and
        // relativeTo is one of these two values; its primary input is by now the conversion, which
        // carries the size. In other cases both nodes keep the parameter.
        if (!consumer.primaryConnection.source && (relativeTo == relativeToInput || relativeTo == relativeToUnset))
            consumer.parameters.erase(size);
    }
    conversion.primaryConnection.source = consumer.primaryConnection.source;
}

} // namespace

void insertSizeConversions(CookPassContext& pass)
{
    GraphStruct& cooked = *pass.root;
    // These references keep the new nodes alive until the end, since connections hold bare
    // pointers. Appending to cooked.nodes inside the loop would invalidate its iteration.
    std::vector<boost::intrusive_ptr<CompNodeStruct>> created;
    for (const auto& consumer : cooked.nodes) {
        if (!takesConversions(*consumer))
            continue;
        std::uint32_t ordinal = 0;
        for (Connection& connection : consumer->inputs) {
            CompNodeStruct* source = connection.source;
            // Only sources with at least one of the two low type bits set are resized: types 1, 2
            // and 3 qualify, type 4 does not.
            if (!source || !connectionConsidered(*consumer, connection) || (source->type & 3u) == 0)
                continue;
            if (!conversionNeeded(pass, *consumer, *source))
                continue;
            auto conversion = makeConversion(pass, *consumer, *source, ordinal++);
            connection.source = conversion.get();
            inheritSize(*conversion, *consumer, connection);
            created.push_back(std::move(conversion));
        }
    }
    cooked.nodes.insert(cooked.nodes.end(), created.begin(), created.end());
}

} // namespace Zelk::Cooker::Detail
