// One node record of a compiled assembly becomes a compositing node of its built-in filter,
// with its connections, parameters, gradient, curve, bitmap, text and data blobs.

#include "cooker/import/AssemblyDocument.h"

#include "cooker/parameters/InputBridges.h"
#include "package/nodes/Filters.h"
#include "package/nodes/functions/Functions.h"

#include <QString>

#include <boost/variant/get.hpp>

#include <algorithm>
#include <optional>
#include <string>

namespace Zelk::Cooker::Detail {

namespace {

namespace RD = QLMData::Desc;

// A value processor's function ends in the store of its value slot, rebuilt as an identity
// swizzle; the record writer appends that store again, so the function ends at what is stored.
void dropStoredValueSwizzle(FuncGraphStruct& function)
{
    // Only a single-input function node that has its source and its mask parameter can be the
    // appended store; a function ending in anything else keeps its output node.
    const FuncNodeStruct* last = function.outputNode;
    if (!last || !last->function || last->inputs.size() != 1 || !last->inputs.front().source || !last->data)
        return;
    const int code = last->function->typeId;
    // The range tests rely on the four float swizzles, and likewise the four integer ones, having
    // consecutive type ids from one to four components.
    const bool floats = code >= RD::FUNCTION_SWIZZLE1 && code <= RD::FUNCTION_SWIZZLE4;
    const bool ints = code >= RD::FUNCTION_ISWIZZLE1 && code <= RD::FUNCTION_ISWIZZLE4;
    if (!floats && !ints)
        return;
    // The mask holds one source component index per result component, so its own type tells the
    // width: (0, 1) on two components is the identity, while (1, 0) swaps them and has to stay.
    const ParamValue& mask = last->data->value;
    bool identity = false;
    if (const auto* one = boost::get<unsigned int>(&mask))
        identity = *one == 0;
    else if (const auto* two = boost::get<Data::Vec<int, 2>>(&mask))
        identity = (*two)[0] == 0 && (*two)[1] == 1;
    else if (const auto* three = boost::get<Data::Vec<int, 3>>(&mask))
        identity = (*three)[0] == 0 && (*three)[1] == 1 && (*three)[2] == 2;
    else if (const auto* four = boost::get<Data::Vec<int, 4>>(&mask))
        identity = (*four)[0] == 0 && (*four)[1] == 1 && (*four)[2] == 2 && (*four)[3] == 3;
    // An identity mask can still narrow the value: (0, 1) on a four-component source drops two
    // components. The types must therefore match before the output moves to the source. The
    // swizzle node itself is not removed, only bypassed.
    FuncNodeStruct* source = last->inputs.front().source;
    if (identity && source->type == last->type)
        function.outputNode = source;
}

// One row of the kind table: the built-in filter that rebuilds the record, and the flags that
// rebuildNode hands to the readers of the common parameters.
struct RebuiltKindRow
{
    int filter;
    std::uint32_t commonFlags;
};

// Filter and common-parameter flags of each node kind; kinds not listed are uniform colours.
RebuiltKindRow rebuiltKindRow(std::uint32_t kind)
{
    // Most kinds come in pairs because the kind's lowest bit is also the header bit that sets the
    // node type: 2 and 3 are both blends, of type 2 and type 1. Kinds 12 and 13 reach the default
    // on purpose, where rebuildNode reads their colour.
    switch (kind) {
    case 0: case 1: return {RD::GRADIENT, 0};
    case 2: case 3: return {RD::BLEND, 0};
    case 4: case 5: return {RD::TRANSFORMATION, 1};
    case 6: return {RD::GRAYSCALECONVERSION, 0};
    case 7: return {RD::SHUFFLE, 0};
    case 8: case 9: return {RD::FXMAPS, 1};
    case 10: case 11: return {RD::SVG, 0};
    case 14: case 15: return {RD::WARP, 3};
    case 16: case 17: return {RD::EMBOSS, 3};
    case 18: case 19: return {RD::MOTIONBLUR, 3};
    case 20: case 21: return {RD::BLUR, 3};
    case 22: case 23: return {RD::DIRMOTIONBLUR, 3};
    case 24: case 25: return {RD::DIRECTIONALWARP, 3};
    case 26: case 27: return {RD::SHARPEN, 3};
    case 29: return {RD::HSL, 0};
    case 30: case 31: return {RD::LEVELS, 0};
    case 32: case 33: return {RD::BITMAP, 0};
    case 34: case 35: return {RD::TEXT, 1};
    case 37: return {RD::NORMAL, 3};
    case 38: case 39: return {RD::DYNGRADIENT, 0};
    case 40: case 41: return {RD::PIXELPROCESSOR, 0};
    case 42: case 43: return {RD::DISTANCE, 3};
    case 44: case 45: return {RD::CURVE, 0};
    default: return {RD::UNIFORM, 0};
    }
}

// Takes count bits of the word, starting at bit first, as an unsigned number: from 0x03000000, two
// bits at 24 give 3. The count has to stay below 32, since a shift by the full width is undefined.
std::uint32_t recordBits(std::uint32_t word, unsigned first, unsigned count)
{
    return (word >> first) & ((1u << count) - 1u);
}

// "base" for input 0, "base:1" ... "base:7", then "base:" and the decimal index.
const char* rebuiltInputName(AssemblyDocument& document, const char* base, std::uint32_t j)
{
    // The suffixed name is built in a temporary string, so the pointer given out must be the
    // document's interned one.
    if (j == 0)
        return document.intern(base);
    return document.intern(std::string(base) + ":" + std::to_string(j));
}

} // namespace

// Sets the format alone; readBitmap fills in the data pointer and size once it has worked out how
// long the pixels are.
std::shared_ptr<RawDataBitmap> makeRawDataBitmap(std::uint8_t format)
{
    auto bitmap = std::make_shared<RawDataBitmap>();
    bitmap->format = format;
    return bitmap;
}

// Power of two for a stored exponent, with the shift count wrapping at 32: 3 gives 8, -2 gives
// 0.25, and 32 gives 1 again. The wrap keeps the shift defined for every stored value.
float exp2i(std::int32_t e)
{
    if (e >= 0)
        return float(std::int32_t(1u << (std::uint32_t(e) % 32)));
    // Widening to 64 bits before negating keeps the smallest 32-bit exponent from overflowing.
    return 1.0f / float(std::uint32_t(1u << (std::uint32_t(-std::int64_t(e)) % 32)));
}

// Walks a chain of tagged records and returns its length in bytes, closing word included, so an
// empty chain measures 4. The cursor is passed by value, which leaves the caller's position alone.
// Each turn reads at least one word, so a chain without an end runs off the data and throws
// instead of looping forever.
std::uint64_t measureRecordChain(WordCursor cursor)
{
    const std::uint64_t start = cursor.offset();
    for (;;) {
        const std::uint32_t w = cursor.u32();
        // The low three bits are the tag and the rest may be a length. Tags 1 and 2 count words:
        // 0x1A is tag 2 with 3 words, so 12 bytes are skipped. Tag 4 counts bytes in multiples of
        // eight: 0x24 skips 32. Tag 5 has a fixed body of 12 bytes, and the remaining tags are a
        // lone word.
        switch (w & 7) {
        case 0: return cursor.offset() - start;
        case 1:
        case 2: cursor.skip(4ull * (w >> 3)); break;
        case 4: cursor.skip(w & ~7u); break;
        case 5: cursor.skip(12); break;
        default: break;
        }
    }
}

// Reads one node index and links that node as the named input. The word is consumed whether or not
// a link is made, which keeps the cursor in step with the record.
void GraphRebuildContext::connectFromIndex(CompNodeStruct& node, const char* name, WordCursor& cursor)
{
    const std::uint32_t index = cursor.u32();
    // All bits set marks an input that is not connected; it must be tested before the range check,
    // which would reject it.
    if (index == 0xFFFFFFFF)
        return;
    // The exception is caught in AssemblyDocument::rebuildGraph, which then clears the nodes made
    // so far, so one bad index fails the whole graph.
    if (index >= nodes.size())
        throw MalformedAssembly("input \"" + std::string(name) + "\" names node " + std::to_string(index) +
                                " of " + std::to_string(nodes.size()));
    // Nodes are made in index order: a later node does not exist yet. Its connection is left
    // out, as the front end drops a connection that names no node.
    CompNodeStruct* source = nodes[index].node.get();
    if (source)
        node.inputs.push_back({name, source->uid, 0, source});
}

// Reads the common parameters and then a background that is either a value or a connection: mode 3
// means that the next word is a node index, and the other modes go to readParameter.
void GraphRebuildContext::readCommonAndBackground(NodeEntry& entry, WordCursor& cursor, std::uint32_t backgroundMode)
{
    readCommonParameters(entry, cursor, 1);
    if (backgroundMode == 3)
        connectFromIndex(*entry.node, "background", cursor);
    else
        readParameter(entry, "background", cursor, backgroundMode);
}

// Points the node at bytes inside the assembly data without copying them, so that data has to stay
// in place while the blob is in use. A range outside the data throws from span.
void GraphRebuildContext::setDataBlob(CompNodeStruct& node, const Dyx::Vuv::UnpackedData& data, std::uint32_t offset,
                                      std::uint64_t length)
{
    node.dataBlob = WordCursor(data, 0).span(offset, length);
    node.dataBlobSize = length;
}

// The record holds just the chain's offset. Measuring runs on a second cursor placed there, so the
// record's own cursor moves by one word.
void GraphRebuildContext::readRecordChain(CompNodeStruct& node, WordCursor& cursor)
{
    const std::uint32_t offset = cursor.u32();
    setDataBlob(node, cursor.data(), offset, measureRecordChain(cursor.at(offset)));
}

// Builds the node of one record and adds it to the graph. Its entry in nodes is filled before the
// record is read, because the read methods reach the node through that entry. Records are handled
// in index order, so the inputs of a node can be found among those already made.
CompNodeStruct* GraphRebuildContext::rebuildNode(std::uint32_t index, std::uint32_t version)
{
    const Dyx::Vuv::UnpackedData& data = *m_entry->unpacked;
    NodeEntry& entry = nodes.at(index);
    CompNodeStructPtr made(new CompNodeStruct(graph.commonParameters));
    entry.node = made;
    CompNodeStruct& node = *made;
    node.graph = &graph;
    // Combining a constant with the index by exclusive or gives each node of the table its own
    // uid.
    node.uid = RebuiltNodeUid ^ index;
    node.kind = CompNodeStruct::FilterNode;
    // The table stores a raw pointer; turning it into an offset lets every read from the record go
    // through the cursor's bounds check.
    const std::uint8_t* record = m_entry->definition.variants[m_table].nodes.at(index);
    WordCursor cursor(data, std::uint64_t(record - data.data));
    const std::uint32_t h = cursor.u32();
    entry.header = h;
    // Type 2 is the one that GraphRebuildContext::rebuildGraph produces with a grayscale
    // conversion; type 1 is colour.
    node.type = (h & 1) ? 1 : 2;
    // The binding lasts until this method returns, so it is in force while the parameters below
    // are read. Without a registry there is nothing to bind to.
    std::optional<ScopedNodeBinding> binding;
    if (document.registry)
        binding.emplace(*document.registry, &node);

    const std::uint32_t kind = h & 0xFF;
    const RebuiltKindRow row = rebuiltKindRow(kind);
    node.filter = document.filters.getFilter(RD::FiltersEnum(row.filter)).get();
    const auto mode = [&](const char* name, std::uint32_t m) { readParameter(entry, name, cursor, m); };
    const auto common = [&] { readCommonParameters(entry, cursor, row.commonFlags); };
    const auto input = [&](const char* name) { connectFromIndex(node, name, cursor); };

    // The record has no field names: the order of the calls in each case is the layout of the
    // record. Swapping two reads, or leaving one out, shifts everything after it.
    switch (row.filter) {
    case RD::GRADIENT: readGradient(entry, cursor, version); break;
    case RD::BLEND: readBlend(entry, cursor, row.commonFlags); break;
    case RD::TRANSFORMATION: readTransformation(entry, cursor); break;
    case RD::GRAYSCALECONVERSION:
        setParameterBool(node, "alphamult", recordBits(h, 28, 1));
        input("input1");
        common();
        mode("channelsweights", recordBits(h, 24, 2));
        mode("mattelevel", recordBits(h, 26, 2));
        break;
    case RD::SHUFFLE:
        // The four channel selectors are single bytes that fill one word, so the inputs after them
        // start on a word again.
        setParameterInt(node, "channelred", cursor.u8());
        setParameterInt(node, "channelgreen", cursor.u8());
        setParameterInt(node, "channelblue", cursor.u8());
        setParameterInt(node, "channelalpha", cursor.u8());
        input("input1");
        input("input2");
        common();
        break;
    case RD::FXMAPS: readFxMapNode(entry, cursor); break;
    case RD::SVG:
        // Bit 24 set means that the record has no chain offset, so no word may be consumed for it.
        if (!recordBits(h, 24, 1))
            readRecordChain(node, cursor);
        common();
        // This does not go through readCommonAndBackground, since that reads the common parameters
        // with flags 1 and this filter's row has 0.
        if (recordBits(h, 25, 2) == 3)
            input("background");
        else
            mode("background", recordBits(h, 25, 2));
        break;
    case RD::WARP:
    case RD::EMBOSS:
    case RD::MOTIONBLUR:
    case RD::BLUR:
    case RD::DIRMOTIONBLUR:
    case RD::DIRECTIONALWARP:
    case RD::SHARPEN: readSpatialFilter(entry, cursor, row.filter, row.commonFlags, version); break;
    case RD::HSL:
        input("input1");
        common();
        mode("hue", recordBits(h, 24, 2));
        mode("saturation", recordBits(h, 26, 2));
        mode("luminosity", recordBits(h, 28, 2));
        break;
    case RD::LEVELS: {
        const std::uint32_t c = cursor.u32();
        // The stored bit has the opposite sense: bit 10 set gives 0, clear gives 1.
        setParameterInt(node, "clampinterm", std::int32_t(1 - recordBits(c, 10, 1)));
        input("input1");
        common();
        // The modes and their values are stored as low, high, mid, not in order of level.
        mode("levelinlow", recordBits(c, 0, 2));
        mode("levelinhigh", recordBits(c, 2, 2));
        mode("levelinmid", recordBits(c, 4, 2));
        mode("leveloutlow", recordBits(c, 6, 2));
        mode("levelouthigh", recordBits(c, 8, 2));
        break;
    }
    case RD::BITMAP: readBitmap(entry, cursor); break;
    case RD::TEXT: readText(entry, cursor); break;
    case RD::NORMAL: {
        const std::uint32_t c = cursor.u32();
        input("input1");
        common();
        mode("intensity", recordBits(c, 0, 2));
        // The two-bit field is either the value itself, 0 for false and 1 for true, or 2 for a
        // value that has to be read from the record. A constant consumes nothing; the same scheme
        // is used for the other switches stored in two bits.
        if (recordBits(c, 2, 2) == 2)
            mode("inversedy", 2);
        else
            setParameterBool(node, "inversedy", recordBits(c, 2, 2) != 0);
        if (recordBits(c, 4, 2) == 2)
            mode("input2alpha", 2);
        else
            setParameterBool(node, "input2alpha", recordBits(c, 4, 2) != 0);
        break;
    }
    case RD::DYNGRADIENT:
        setParameterInt(node, "uvselector", std::int32_t(recordBits(h, 27, 1)));
        setParameterBool(node, "addressingrepeat", recordBits(h, 24, 1));
        input("input1");
        input("input2");
        common();
        mode("coordinate", recordBits(h, 25, 2));
        break;
    case RD::PIXELPROCESSOR: readPixelProcessor(entry, cursor); break;
    case RD::DISTANCE: {
        const std::uint32_t c = cursor.u32();
        setParameterInt(node, "colorswitch", std::int32_t(recordBits(h, 0, 1)));
        setParameterBool(node, "combinedistance", recordBits(c, 1, 1));
        input("mask");
        // The index of the second input is present only when this bit is set; reading it
        // regardless would consume the start of the common parameters.
        if (recordBits(c, 0, 1))
            input("source");
        common();
        mode("distance", recordBits(c, 2, 2));
        // Here 7 marks a mode read from the record. Other values are constants capped at 2, so 1
        // stays 1 and 5 becomes 2.
        const std::uint32_t e = recordBits(c, 4, 3);
        if (e == 7)
            mode("distancemode", 2);
        else
            setParameterInt(node, "distancemode", std::int32_t(std::min(e, 2u)));
        break;
    }
    case RD::CURVE: readCurve(entry, cursor); break;
    default: // uniform colours, and every kind without a filter of its own
        common();
        // Kinds that merely fall back to a uniform colour, such as 28, have no colour mode in
        // their header, so they get the common parameters alone.
        if (kind == 12 || kind == 13)
            mode("outputcolor", recordBits(h, 24, 2));
        break;
    }

    // The node joins the graph after its record was read in full, so a record that throws adds
    // nothing here. Index order also puts sources ahead of the nodes that read them.
    graph.nodes.push_back(made);
    // The kind is tested this late because readBitmap may have turned the filter node into an
    // input bridge. Such a node is listed in both places.
    if (node.kind == CompNodeStruct::InputBridge)
        graph.inputNodes.push_back(made);
    return &node;
}

void GraphRebuildContext::readBlend(NodeEntry& entry, WordCursor& cursor, std::uint32_t commonFlags)
{
    CompNodeStruct& node = *entry.node;
    const auto mode = [&](const char* name, std::uint32_t m) { readParameter(entry, name, cursor, m); };
    const auto common = [&] { readCommonParameters(entry, cursor, commonFlags); };
    const auto input = [&](const char* name) { connectFromIndex(node, name, cursor); };
    const std::uint32_t c = cursor.u32();
    setParameterBool(node, "alphablending", recordBits(c, 8, 1));
    // Four bits can hold up to 15; values above 11 are taken as 11.
    setParameterInt(node, "blendingmode", std::int32_t(std::min(recordBits(c, 0, 4), 11u)));
    setParameterInt(node, "colorblending", std::int32_t(recordBits(c, 11, 2)));
    input("destination");
    input("source");
    common();
    // A field of 3 adds a connected opacity, whose index comes before the multiplier, and leaves
    // the multiplier's own mode in force. A field of 1 or 2 replaces that mode: opacity 2 with
    // multiplier 0 reads opacitymult in mode 2. With 0 the multiplier's bits decide.
    const std::uint32_t opacity = recordBits(c, 4, 2);
    std::uint32_t multiplier = recordBits(c, 9, 2);
    if (opacity == 3)
        input("opacity");
    else if (opacity != 0)
        multiplier = opacity;
    mode("opacitymult", multiplier);
    const std::uint32_t mask = recordBits(c, 6, 2);
    if (mask == 1) {
        // The rectangle is stored as 16-bit fractions of 32768, so 16384 is 0.5. Separate
        // variables fix the order of the reads, which function arguments would not, and the second
        // and third values trade places in the parameter.
        const float a = cursor.u16() / 32768.0f;
        const float b = cursor.u16() / 32768.0f;
        const float cc = cursor.u16() / 32768.0f;
        const float d = cursor.u16() / 32768.0f;
        setParameterFloat4(node, "maskrectangle", a, cc, b, d);
    } else if (mask == 2) {
        readRecordChain(node, cursor);
    }
}

// Reads the filters that mostly take an image, often a second input, and an intensity. Blur and
// sharpen keep their modes in the header word, warp splits them between the header and a later
// addition, and the others start with a control word of their own.
void GraphRebuildContext::readSpatialFilter(NodeEntry& entry, WordCursor& cursor, int filter,
                                            std::uint32_t commonFlags, std::uint32_t version)
{
    CompNodeStruct& node = *entry.node;
    const auto mode = [&](const char* name, std::uint32_t m) { readParameter(entry, name, cursor, m); };
    const auto common = [&] { readCommonParameters(entry, cursor, commonFlags); };
    const auto input = [&](const char* name) { connectFromIndex(node, name, cursor); };
    const std::uint32_t h = entry.header;
    switch (filter) {
    case RD::WARP: {
        // The extra word exists from version 9 on. Reading it from an older record would swallow
        // the index of input1.
        const std::uint32_t w = version >= 9 ? cursor.u32() : 0;
        input("input1");
        input("inputgradient");
        common();
        // When the flag is set, eight bytes stand between the common parameters and the intensity;
        // they are not used, but have to be passed over to reach it.
        if (recordBits(h, 28, 1))
            cursor.skip(8);
        mode("intensity", recordBits(h, 29, 2));
        if (version >= 9 && recordBits(w, 0, 2) == 2)
            mode("warpfilter", 2);
        else
            setParameterBool(node, "warpfilter", version >= 9 && recordBits(w, 0, 2) == 1);
        break;
    }
    case RD::EMBOSS: {
        const std::uint32_t c = cursor.u32();
        input("input1");
        input("inputgradient");
        common();
        if (recordBits(c, 0, 1))
            cursor.skip(8);
        mode("intensity", recordBits(c, 1, 2));
        mode("lightangle", recordBits(c, 3, 2));
        mode("highlightcolor", recordBits(c, 5, 2));
        mode("shadowcolor", recordBits(c, 7, 2));
        break;
    }
    case RD::MOTIONBLUR: {
        const std::uint32_t c = cursor.u32();
        input("input1");
        input("inputgradient");
        common();
        mode("intensity", recordBits(c, 0, 2));
        mode("shiftangle", recordBits(c, 2, 2));
        break;
    }
    case RD::BLUR:
        input("input1");
        common();
        mode("intensity", recordBits(h, 28, 2));
        break;
    case RD::DIRMOTIONBLUR: {
        const std::uint32_t c = cursor.u32();
        input("input1");
        common();
        mode("intensity", recordBits(c, 0, 2));
        mode("mblurangle", recordBits(c, 2, 2));
        break;
    }
    case RD::DIRECTIONALWARP: {
        const std::uint32_t c = cursor.u32();
        input("input1");
        input("inputintensity");
        common();
        if (recordBits(c, 0, 1))
            cursor.skip(8);
        mode("intensity", recordBits(c, 1, 2));
        mode("warpangle", recordBits(c, 3, 2));
        // Older records have neither field, so both parameters get constants and the cursor stays
        // where it is.
        if (version >= 9) {
            if (recordBits(c, 5, 2) == 2)
                mode("warpfilter", 2);
            else
                setParameterBool(node, "warpfilter", recordBits(c, 5, 2) == 1);
            mode("intensityoffset", recordBits(c, 7, 2));
        } else {
            setParameterBool(node, "warpfilter", false);
            setParameterFloat(node, "intensityoffset", 0.0f);
        }
        break;
    }
    case RD::SHARPEN:
        input("input1");
        common();
        mode("intensity", recordBits(h, 28, 2));
        if (recordBits(h, 30, 2) == 2)
            mode("punchthrough", 2);
        else
            setParameterBool(node, "punchthrough", recordBits(h, 30, 2) == 1);
        break;
    default: break;
    }
}

void GraphRebuildContext::readGradient(NodeEntry& entry, WordCursor& cursor, std::uint32_t version)
{
    CompNodeStruct& node = *entry.node;
    const std::uint32_t h = entry.header;
    connectFromIndex(node, "input1", cursor);
    // The count is in the low half of the word; the upper half is ignored.
    const std::uint32_t count = cursor.u32() & 0xFFFF;
    node.gradient = new GradientStruct;
    node.gradient->owner = &node;
    // Before version 8 these two bits are the key encoding, and interpolation follows from them:
    // even gives 1, odd gives 0. So 3 means encoding 3 with interpolation 0.
    const std::uint32_t d = recordBits(h, 24, 2);
    std::uint32_t encoding = d;
    bool repeat = recordBits(h, 26, 1);
    std::int32_t interpolation = (d % 2 == 0) ? 1 : 0;
    float smoothness = 0.5f;
    if (version >= 8) {
        // From version 8 the two bits are the interpolation mode itself, and bit 26 becomes part
        // of the encoding, which moves the repeat flag to bit 27. Mode 1 with bit 26 set gives
        // encoding 1 + 2 = 3.
        interpolation = std::int32_t(d);
        encoding = (d == 1 ? 1 : 0) + 2 * recordBits(h, 26, 1);
        repeat = recordBits(h, 27, 1);
        // The smoothness word is stored for mode 2 alone and comes before the key offset, so it
        // must be read here; otherwise 0.5 stands.
        if (d == 2)
            smoothness = cursor.f32();
    }
    setParameterBool(node, "addressingrepeat", repeat);
    setParameterInt(node, "interpmode", interpolation);
    setParameterFloat(node, "smoothness", smoothness);
    const std::uint32_t keys = cursor.u32();
    readGradientKeys(h & 1, *node.gradient, cursor.at(keys), count, encoding);
    // Keys of older versions get a midpoint of zero, whatever readGradientKeys left there.
    if (version < 8)
        for (GradientNodeKey& key : node.gradient->keys)
            key.midpoint = 0.0f;
    readCommonParameters(entry, cursor, 0);
}

void GraphRebuildContext::readTransformation(NodeEntry& entry, WordCursor& cursor)
{
    CompNodeStruct& node = *entry.node;
    const std::uint32_t c = cursor.u32();
    setParameterInt(node, "filtering", std::int32_t(1 - recordBits(c, 5, 1)));
    // Five bits hold either a level or a marker: 0 to 29 are the manual level itself, 30 says that
    // the level is read from the record further on, and 31 turns the manual level off.
    const std::uint32_t level = recordBits(c, 0, 5);
    setParameterInt(node, "mipmapmode", level == 31 ? 0 : 1);
    if (level < 30)
        setParameterInt(node, "manualmiplevel", std::int32_t(level));
    connectFromIndex(node, "input1", cursor);
    readCommonParameters(entry, cursor, 1);
    // The level's value lies after the input index and the common parameters, so it cannot be read
    // together with its marker above.
    if (level == 30)
        readParameter(entry, "manualmiplevel", cursor, 2);
    // Values 0 to 2 are ordinary parameter modes, 3 is a diagonal matrix of two floats with the
    // last element stored first, and 4 to 7 pack a diagonal of signed powers of two into the
    // control word.
    const std::uint32_t x = recordBits(c, 6, 3);
    if (x <= 2) {
        readParameter(entry, "matrix22", cursor, x);
    } else if (x == 3) {
        const float a = cursor.f32();
        const float b = cursor.f32();
        setParameterFloat4(node, "matrix22", b, 0.0f, 0.0f, a);
    } else {
        // The exponents are signed bytes, and the low bits of x carry the signs. With x = 6,
        // exponents 1 and 0xFF give s0 = -2 and s1 = 0.5, so the matrix is (0.5, 0, 0, -2).
        float s0 = exp2i(static_cast<std::int8_t>(recordBits(c, 9, 8)));
        float s1 = exp2i(static_cast<std::int8_t>(recordBits(c, 17, 8)));
        if (x & 2)
            s0 = -s0;
        if (x & 1)
            s1 = -s1;
        setParameterFloat4(node, "matrix22", s1, 0.0f, 0.0f, s0);
    }
    const std::uint32_t y = recordBits(c, 25, 3);
    if (y <= 2) {
        readParameter(entry, "offset", cursor, y);
    } else {
        // The vertical exponent is stored first. With y = 5, exponents 1 and 0 give oy = 2 and ox
        // = -1, because bit 0 negates the horizontal part and bit 1 the vertical.
        const std::int32_t w0 = cursor.u16();
        const std::int32_t w1 = cursor.u16();
        float ox = exp2i(w1);
        float oy = exp2i(w0);
        if (y & 1)
            ox = -ox;
        if (y & 2)
            oy = -oy;
        setParameterFloat2(node, "offset", ox, oy);
    }
    readParameter(entry, "mattecolor", cursor, recordBits(c, 28, 2));
}

void GraphRebuildContext::readBitmap(NodeEntry& entry, WordCursor& cursor)
{
    CompNodeStruct& node = *entry.node;
    const std::uint32_t h = entry.header;
    // The meaning of this word depends on the format bits: without a format it is the uid of a
    // graph input, otherwise the offset of the pixels, with 0 for none.
    const std::uint32_t f = cursor.u32();
    const std::uint32_t g = recordBits(h, 24, 6);
    if (g == 0) {
        // Type 0 leaves the format open. GraphRebuildContext::rebuildGraph converts such a source
        // whenever the output asks for a format.
        node.kind = CompNodeStruct::InputBridge;
        node.type = 0;
        node.bridgeUid = f;
    } else if (f != 0) {
        node.bitmap = makeRawDataBitmap(std::uint8_t(g));
        // The header holds the base-two logarithms of both sides, so their sum gives the pixel
        // count: 8 and 9 make 2^17 = 131072.
        const std::uint64_t pixels = std::uint64_t(1) << (recordBits(h, 8, 4) + recordBits(h, 12, 4));
        // The length word counts what follows it, and the 4 added keeps the word itself within the
        // data. Reading it through a second cursor leaves the record's position alone.
        const auto lengthPrefixed = [&](std::uint32_t offset) {
            return std::uint64_t(cursor.at(offset).u32()) + 4;
        };
        std::uint64_t size = 0;
        switch (g) {
        case 1: size = pixels; break;
        case 2: size = 3 * pixels; break;
        case 3: case 33: size = 4 * pixels; break;
        case 5: case 17: size = 2 * pixels; break;
        case 6: case 18: size = 6 * pixels; break;
        case 7: case 19: size = 8 * pixels; break;
        case 34: size = 12 * pixels; break;
        case 35: size = 16 * pixels; break;
        // JPEG streams and carried PNG files (10) behind their length.
        case 8: case 9: case 10: size = lengthPrefixed(f); break;
        default: break;
        }
        // A format without a known size keeps its number but gets no data.
        if (size) {
            node.bitmap->data = cursor.span(f, size);
            node.bitmap->size = size;
        }
        // This format has a second stream, whose offset is the next word of the record; it has to
        // be consumed before the common parameters.
        if (g == 9) {
            const std::uint32_t second = cursor.u32();
            node.bitmap->secondSize = lengthPrefixed(second);
            node.bitmap->secondData = cursor.span(second, node.bitmap->secondSize);
        }
    }
    readCommonParameters(entry, cursor, 0);
}

void GraphRebuildContext::readText(NodeEntry& entry, WordCursor& cursor)
{
    CompNodeStruct& node = *entry.node;
    const std::uint32_t t = cursor.u32();
    node.importValue = cursor.u32();
    // The text comes either from a graph input, named by its uid, or from a stored string. If the
    // graph has no such input, or the input has no identifier, the node is left without a text
    // parameter.
    if (recordBits(t, 1, 1)) {
        const std::uint32_t uid = cursor.u32();
        const auto input = graph.inputs.find(uid);
        if (input != graph.inputs.end() && input->second->identifier) {
            ParamStruct& parameter = *(node.parameters["text"] = new ParamStruct);
            parameter.owner = &node;
            parameter.desc = node.findParameterDesc("text");
            parameter.type = DynamicParamValue;
            // The parameter becomes a function of a single node that fetches the input by its
            // identifier. The output is set from the node that appendNode returns, since the local
            // one has been moved from.
            auto reader = std::make_shared<FuncGraphStruct>(&parameter);
            FuncNodeStruct get;
            get.uid = RebuiltTextReaderUid;
            get.function = functions.getFunction(QLMData::Desc::FUNCTION_GET_STRING).get();
            get.type = 0x4000;
            get.data = new ParamStruct;
            get.data->type = 0x4000;
            get.data->value = std::string(input->second->identifier);
            reader->outputNode = &reader->appendNode(std::move(get));
            parameter.value = reader;
        }
    } else if (const std::uint32_t offset = cursor.u32()) {
        WordCursor text = cursor.at(offset);
        const std::uint32_t count = text.u32();
        // Checking the whole string first makes a corrupt count throw here, before it can drive a
        // huge reservation. The count is widened so that multiplying by 4 cannot wrap.
        cursor.span(std::uint64_t(offset) + 4, std::uint64_t(count) * 4);
        std::u32string codePoints;
        codePoints.reserve(count);
        for (std::uint32_t k = 0; k < count; ++k)
            codePoints.push_back(char32_t(text.u32()));
        setParameterString(node, "text",
                           QString::fromUcs4(codePoints.data(), qsizetype(codePoints.size())).toStdString());
    }
    // Bit 0 set means that the record has no font word. The font's second word gives the length
    // after its first eight bytes, so 1000 there makes a blob of 1008.
    if (!recordBits(t, 0, 1))
        if (const std::uint32_t font = cursor.u32())
            setDataBlob(node, cursor.data(), font, std::uint64_t(cursor.at(std::uint64_t(font) + 4).u32()) + 8);
    // From here on the values follow the order of the calls, not that of the mode bits: matrix22
    // uses bits 10 and 11 yet is stored ahead of position, which uses 6 and 7.
    readCommonAndBackground(entry, cursor, recordBits(t, 2, 2));
    readParameter(entry, "frontcolor", cursor, recordBits(t, 4, 2));
    readParameter(entry, "matrix22", cursor, recordBits(t, 10, 2));
    readParameter(entry, "position", cursor, recordBits(t, 6, 2));
    readParameter(entry, "fontsize", cursor, recordBits(t, 8, 2));
    if (recordBits(t, 12, 2) == 3)
        readParameter(entry, "alignment", cursor, 2);
    else
        setParameterInt(node, "alignment", std::int32_t(recordBits(t, 12, 2)));
}

void GraphRebuildContext::readPixelProcessor(NodeEntry& entry, WordCursor& cursor)
{
    CompNodeStruct& node = *entry.node;
    const std::uint32_t c = cursor.u32();
    setParameterInt(node, "colorswitch", std::int32_t(recordBits(entry.header, 0, 1)));
    // The name follows the position, not the number of links: if the second input is unconnected,
    // the third is still input:2, the name under which a function would look it up.
    for (std::uint32_t j = 0, count = recordBits(c, 0, 16); j < count; ++j)
        connectFromIndex(node, rebuiltInputName(document, "input", j), cursor);
    readCommonParameters(entry, cursor, 0);
    readParameter(entry, "perpixel", cursor, 2);
    // Zero in these bits keeps a pixel processor. Anything else makes the node a value processor,
    // whose function and result type are settled below.
    if (recordBits(c, 16, 3) == 0)
        return;
    node.filter = document.filters.getFilter(RD::VALUEPROCESSOR).get();
    const auto perPixel = node.parameters.find("perpixel");
    if (perPixel == node.parameters.end())
        return;
    const auto* function = boost::get<std::shared_ptr<FuncGraphStruct>>(&perPixel->second->value);
    if (!function || !*function || !(*function)->outputNode)
        return;
    dropStoredValueSwizzle(**function);
    // The header bit can only tell types 1 and 2 apart, so a value's type is taken from the
    // function's output. rebuiltValueOutputSource later compares these types to recognise a
    // converter.
    node.type = (*function)->outputNode->type;
    // The extra reference keeps the parameter alive across the erase. It goes back in as
    // "function", the name that rebuiltValueOutputSource looks for.
    ParamStructPtr moved = perPixel->second;
    node.parameters.erase(perPixel);
    node.parameters["function"] = moved;
}

void GraphRebuildContext::readCurve(NodeEntry& entry, WordCursor& cursor)
{
    CompNodeStruct& node = *entry.node;
    const std::uint32_t h = entry.header;
    connectFromIndex(node, "input1", cursor);
    // This word is not used, but it stands before the curve offset and has to be passed over.
    cursor.skip(4);
    setParameterBool(node, "addressingrepeat", recordBits(h, 24, 1));
    node.curve = new CurveStruct;
    node.curve->owner = &node;
    node.curve->exposed = recordBits(h, 25, 1);
    // One offset serves all channels: their point lists lie back to back, each behind its own
    // count, so the same cursor runs through them. Type 2 nodes have a single list.
    WordCursor curves = cursor.at(cursor.u32());
    const int channels = (h & 1) ? CurveStruct::ChannelCount : 1;
    for (int channel = 0; channel < channels; ++channel) {
        const std::uint32_t count = curves.u32();
        // A point is six floats, 24 bytes. Checking the full list first makes a bad count throw
        // before any point of this channel is added.
        curves.span(curves.offset(), std::uint64_t(count) * 24);
        for (std::uint32_t k = 0; k < count; ++k) {
            CurveNodePoint point;
            point.position.first = curves.f32();
            point.position.second = curves.f32();
            point.left.first = curves.f32();
            point.left.second = curves.f32();
            point.right.first = curves.f32();
            point.right.second = curves.f32();
            node.curve->channels[channel].push_back(point);
        }
    }
    readCommonParameters(entry, cursor, 0);
}

} // namespace Zelk::Cooker::Detail
