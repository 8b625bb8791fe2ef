// The FX-map of a compiled FX-map node: records linked by byte offsets from a root become
// one FxMapNodesStruct and one FxMapDatasStruct per record, with their parameters.

#include "cooker/import/AssemblyDocument.h"

#include "package/content/descriptions/DescFilter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace {

// Rebuilds an FX-map in two passes over records linked by byte offsets. The first numbers each
// record reachable from the root, the second fills the node and data of that row and turns child
// offsets into links through the same numbering. Both use one layout reader, so they agree on
// where a record's children are. Both vectors get their final size between the passes, because
// records point at each other by address. Header fields are cut out by first bit and width: for
// the word 0xA0, first bit 4 and width 2 give 2.
std::uint32_t fxBits(std::uint32_t word, unsigned first, unsigned count)
{
    return (word >> first) & ((1u << count) - 1u);
}

// Where the words of one FX-map record are, without reading its parameters.
struct FxMapRecordLayout
{
    std::uint32_t header = 0;
    std::uint32_t extra = 0;       // kind 0: the extra word E
    std::uint32_t parameters = 0;  // kind 0: offset of the parameter data (0: none)
    std::uint64_t dataWords = 0;   // kinds 1-3: offset of the words after the header
    std::vector<std::uint32_t> children;

    std::uint32_t kind() const { return header & 7; }
};

// Walks over a record only far enough to find its children. Optional words are present only when
// header bits say so, so each must be counted exactly or parameter words would be taken for child
// offsets.
FxMapRecordLayout readFxMapLayout(const WordCursor& base, std::uint32_t offset)
{
    FxMapRecordLayout layout;
    WordCursor cursor = base.at(offset);
    const std::uint32_t f = cursor.u32();
    layout.header = f;
    layout.dataWords = cursor.offset();
    const auto childWords = [&](int count) {
        for (int k = 0; k < count; ++k)
            layout.children.push_back(cursor.u32());
    };
    const std::uint32_t seedWords = fxBits(f, 4, 2) ? 1 : 0;
    switch (layout.kind()) {
    case 0: {
        if (f & 0x80000000u)
            layout.extra = cursor.u32();
        // The offset word exists only if some parameter has a mode: the seed in bits 4-5, six
        // two-bit modes in bits 19-30, or the image index in the extra word. Otherwise the next
        // word is already the first child.
        if (fxBits(f, 4, 2) || fxBits(f, 19, 12) || fxBits(layout.extra, 0, 2))
            layout.parameters = cursor.u32();
        const std::uint32_t children = fxBits(f, 16, 2);
        // Field value 1 means four separate children, 2 one child shared by all quadrants, and
        // anything else none.
        childWords(children == 1 ? 4 : children == 2 ? 1 : 0);
        break;
    }
    case 1:
        // With a seed word and selection 2 this skips 4 * (1 + 1) = 8 bytes; other selections keep
        // the switch in the header and take no word.
        cursor.skip(4ull * (seedWords + (fxBits(f, 6, 2) == 2 ? 1 : 0)));
        childWords(2);
        break;
    case 2:
        cursor.skip(4ull * (seedWords + (fxBits(f, 6, 2) ? 1 : 0)));
        childWords(fxBits(f, 8, 16) >= 3 ? 3 : 2);
        break;
    case 3:
        cursor.skip(4ull * (seedWords + fxBits(f, 7, 1)));
        childWords(fxBits(f, 6, 1) ? 2 : 1);
        break;
    default: break;
    }
    return layout;
}

const char* fxMapParameterSetName(std::uint32_t kind)
{
    switch (kind) {
    case 0: return "paramset";
    case 2: return "markovn";
    case 3: return "addnode";
    default: return "markov2";
    }
}

} // namespace

void GraphRebuildContext::collectFxMapRecords(WordCursor& base, std::uint32_t offset,
                                              std::map<std::uint32_t, std::uint32_t>& rows)
{
    // Depth-first in record order, rows numbered at first visit; an explicit stack so that a
    // long chain of records cannot exhaust the call stack.
    std::vector<std::uint32_t> pending{offset};
    while (!pending.empty()) {
        const std::uint32_t next = pending.back();
        pending.pop_back();
        // Checked when popped, since an offset can be pushed several times before its first visit.
        // This also ends cycles and keeps a shared child to one row; offset 0 means no child.
        if (next == 0 || rows.count(next))
            continue;
        rows.emplace(next, static_cast<std::uint32_t>(rows.size()));
        const FxMapRecordLayout layout = readFxMapLayout(base, next);
        // Pushed in reverse so that the first child is popped next: for children A and B, A and
        // everything new below it are numbered before B.
        pending.insert(pending.end(), layout.children.rbegin(), layout.children.rend());
    }
}

void GraphRebuildContext::rebuildFxMapRecord(NodeEntry& entry, FxMapStruct& fxMap, std::uint32_t row,
                                             std::uint32_t offset, const std::map<std::uint32_t, std::uint32_t>& rows,
                                             const Dyx::Vuv::UnpackedData& data)
{
    const WordCursor base(data, 0);
    const FxMapRecordLayout layout = readFxMapLayout(base, offset);
    const std::uint32_t f = layout.header;
    CompNodeStruct& node = *entry.node;
    FxMapNodesStruct& fxNode = fxMap.fxNodes[row];
    FxMapDatasStruct& fxData = fxMap.datas[row];
    fxNode.node = fxData.node = &node;
    fxNode.uid = fxData.uid = static_cast<int>(RebuiltNodeUid ^ row);
    fxNode.data = &fxData;
    const QLMData::Desc::ParametersSet* set = nullptr;
    if (node.filter)
        if (const auto found = node.filter->getParametersSet(fxMapParameterSetName(layout.kind())))
            set = found.get();
    fxNode.parameterSet = fxData.parameterSet = set;

    // An offset of 0 leaves the output unconnected. Any other child was numbered by
    // collectFxMapRecords(), so the row lookup succeeds.
    const auto link = [&](const char* name, std::uint32_t child) {
        if (child == 0)
            return;
        FxMapNodesStruct* target = &fxMap.fxNodes[rows.at(child)];
        fxNode.inputs.push_back({name, static_cast<std::uint32_t>(target->uid), 0xFFFFFFFF, target});
    };
    WordCursor words = base.at(layout.dataWords);
    // Parameters go to the record's own data, not to the compositing node. All calls share the
    // words cursor by reference, so their order must be the storage order.
    const auto mode = [&](const char* name, std::uint32_t m) { readParameter(entry, name, words, m, &fxData); };
    const std::uint32_t selection = fxBits(f, 6, 2);
    switch (layout.kind()) {
    case 0: {
        const std::uint32_t e = layout.extra;
        // The sum of two single bits, one in each word, giving 0, 1 or 2.
        setParameterInt(fxData, "blendingmode", std::int32_t(fxBits(f, 18, 1) + fxBits(e, 5, 1)));
        setParameterInt(fxData, "imagefiltering", std::int32_t(fxBits(e, 2, 2)));
        setParameterBool(fxData, "imagepremul", fxBits(e, 4, 1));
        if (selection)
            setParameterInt(fxData, "patterntype", std::int32_t(fxBits(f, 8, 8) + (selection == 1 ? 2 : 1)));
        if (selection == 2 && fxBits(e, 0, 2) == 0)
            setParameterInt(fxData, "imageindex", std::int32_t(fxBits(f, 8, 8)));
        if (layout.parameters) {
            // Kind 0 keeps its parameters elsewhere, so the shared cursor is moved there before
            // the first read.
            words = base.at(layout.parameters);
            mode("randomseed", fxBits(f, 4, 2));
            mode("opacity", fxBits(f, 19, 2));
            mode("branchoffset", fxBits(f, 21, 2));
            mode("frameoffset", fxBits(f, 23, 2));
            mode("patternsize", fxBits(f, 25, 2));
            mode("patternrotation", fxBits(f, 27, 2));
            mode("patternsuppl", fxBits(f, 29, 2));
            mode("imageindex", fxBits(e, 0, 2));
        }
        static const char* const quadrants[4] = {"output0", "output1", "output2", "output3"};
        if (layout.children.size() == 4)
            for (int k = 0; k < 4; ++k)
                link(quadrants[k], layout.children[std::size_t(k)]);
        else if (layout.children.size() == 1)
            for (const char* name : quadrants)
                link(name, layout.children[0]);
        break;
    }
    case 1:
        mode("randomseed", fxBits(f, 4, 2));
        // Selection 2 reads the switch from the record's words; otherwise the selection itself is
        // the constant, 0 for false.
        if (selection == 2)
            mode("switch", 2);
        else
            setParameterBool(fxData, "switch", selection != 0);
        link("output0", layout.children[0]);
        link("output1", layout.children[1]);
        break;
    case 2:
        mode("randomseed", fxBits(f, 4, 2));
        mode("switch", selection);
        link("output0", layout.children[0]);
        link("output1", layout.children[1]);
        if (layout.children.size() == 3)
            link("outputn", layout.children[2]);
        break;
    case 3:
        mode("randomseed", fxBits(f, 4, 2));
        if (fxBits(f, 7, 1))
            mode("numberadded", 2);
        else
            setParameterInt(fxData, "numberadded", std::int32_t(fxBits(f, 8, 20)));
        // The first child belongs to output1 and only the optional second one to output0, so the
        // inputs are sorted by name afterwards to put output0 first.
        link("output1", layout.children[0]);
        if (layout.children.size() == 2)
            link("output0", layout.children[1]);
        std::stable_sort(fxNode.inputs.begin(), fxNode.inputs.end(),
                         [](const auto& a, const auto& b) { return std::strcmp(a.identifier, b.identifier) < 0; });
        break;
    default: break;
    }
    setParameterBool(fxData, "randominherited", fxBits(f, 3, 1));
}

// Consumes the node's words strictly in order: modes, root offset, one index word per pattern
// input, then the parameters. A root of 0 means there are no records, but the remaining words are
// still read.
void GraphRebuildContext::readFxMapNode(NodeEntry& entry, WordCursor& cursor)
{
    CompNodeStruct& node = *entry.node;
    const std::uint32_t m = cursor.u32();
    const std::uint32_t root = cursor.u32();
    if (root != 0) {
        auto fxMap = std::make_shared<FxMapStruct>(&node, "");
        node.fxMap.clear();
        node.fxMap.push_back(fxMap);
        std::map<std::uint32_t, std::uint32_t> rows;
        // Record offsets count from the start of the unpacked data, not from this node's words.
        WordCursor base(cursor.data(), 0);
        collectFxMapRecords(base, root, rows);
        fxMap->datas.resize(rows.size());
        fxMap->fxNodes.resize(rows.size());
        for (const auto& [offset, row] : rows)
            rebuildFxMapRecord(entry, *fxMap, row, offset, rows, cursor.data());
        // The root was visited first and so has row 0, whatever its offset is relative to the
        // other records.
        fxMap->root = &fxMap->fxNodes.front();
    }
    for (std::uint32_t j = 0, count = fxBits(m, 10, 16); j < count; ++j) {
        // A count of 3 gives "inputpattern", "inputpattern:1" and "inputpattern:2". The built
        // names are interned because the temporary string ends with this statement.
        const char* name = j == 0 ? "inputpattern" : document.intern("inputpattern:" + std::to_string(j));
        connectFromIndex(node, name, cursor);
    }
    readCommonAndBackground(entry, cursor, fxBits(m, 0, 2));
    readParameter(entry, "hurst", cursor, fxBits(m, 2, 2));
    readParameter(entry, "opacitymult", cursor, fxBits(m, 4, 2));
    readParameter(entry, "renderroi", cursor, fxBits(m, 6, 2));
    readParameter(entry, "tilingroi", cursor, fxBits(m, 8, 2));
}

} // namespace Zelk::Cooker::Detail
