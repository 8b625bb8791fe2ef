#pragma once

// Rebuilding a graph's intermediate structures from a compiled assembly: the assembly as
// read (AssemblyDocument) and the state of one rebuild (GraphRebuildContext).

#include "cooker/structures/Structures.h"
#include "package/io/assembly/AssemblyReader.h"
#include "package/io/assembly/MessageList.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zelk::QLMData::Desc {
class Filters;
class Functions;
} // namespace Zelk::QLMData::Desc

namespace Dyx::Vuv {
struct ParameterEntry;
}

namespace Zelk::Cooker::Detail {

class InputBridgeStack;

// Raw pixels of a bitmap node rebuilt from a compiled assembly: pointers into the
// assembly's unpacked data, which the graph's AssemblyDocument keeps alive.
struct RawDataBitmap
{
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    const std::uint8_t* secondData = nullptr;
    std::uint64_t secondSize = 0;
    std::uint8_t format = 0;
};

std::shared_ptr<RawDataBitmap> makeRawDataBitmap(std::uint8_t format);

// Thrown when a value, offset or count of a compiled assembly points outside its data.
// Caught by the graph rebuild, which then fails.
struct MalformedAssembly : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Thrown for compiled content that the rebuild cannot express yet; fails the graph like
// MalformedAssembly.
struct UnsupportedCompiledContent : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Uids of rebuilt structures; xor-ed with an index or an output uid so that they cannot
// collide with each other nor with cooked ones.
enum RebuiltUid : std::uint32_t {
    RebuiltNodeUid = 0xFEED0000,
    RebuiltOutputUid = 0xDEADDEAD,
    RebuiltConversionUid = 0x4E7E4E7E,
    RebuiltFunctionNodeUid = 0xBEEF0000,
    RebuiltOutputSizeNodeUid = 0xDEADDEAD,
    RebuiltTextReaderUid = 0xBEEFBEEF,
};

// A compiled assembly as read; owned by the graph it was read for. Rebuilt nodes point
// into its unpacked data and interned names, so it outlives them.
class AssemblyDocument
{
public:
    AssemblyDocument(const QLMData::Desc::Filters& filters, const QLMData::Desc::Functions& functions,
                     InputBridgeStack* registry, const std::uint8_t* bytes, std::uint64_t size);

    // Rebuilds graph from the first entry offering all of its outputs; false when none does
    // or the entry's data is malformed (failure() then says why).
    bool rebuildGraph(GraphStruct& graph, unsigned nodeTable);

    // Wanted format of a graph output by uid (1 colour, 2 grayscale); absent means any.
    std::map<std::uint32_t, std::uint32_t> wantedFormats;

    // The assembly bytes, shared with the package that holds them.
    QByteArray keepAlive;
    Dyx::Vuv::DefinitionList entries;
    std::uint32_t formatVersion = 0;
    const QLMData::Desc::Filters& filters;
    const QLMData::Desc::Functions& functions;
    InputBridgeStack* registry;
    Dyx::Vuv::MessageList messages;

    bool empty() const { return entries.definitions.empty(); }
    const QString& failure() const { return m_failure; }
    // A copy of text that lives as long as the document.
    const char* intern(std::string_view text) { return m_strings.emplace(text).first->c_str(); }

private:
    QString m_failure;
    std::set<std::string, std::less<>> m_strings;
};

// Reads little-endian words inside the unpacked data; every read is checked.
class WordCursor
{
public:
    WordCursor(const Dyx::Vuv::UnpackedData& data, std::uint64_t offset)
        : m_data(&data)
        , m_offset(offset)
    {
    }

    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32();
    std::uint16_t u16();
    std::uint8_t u8();
    void skip(std::uint64_t bytes);
    std::uint64_t offset() const { return m_offset; }
    const Dyx::Vuv::UnpackedData& data() const { return *m_data; }
    // A cursor at a byte offset of the unpacked data (checked when read).
    WordCursor at(std::uint64_t offset) const { return WordCursor(*m_data, offset); }
    // Pointer to length bytes at offset; throws when they are not all inside.
    const std::uint8_t* span(std::uint64_t offset, std::uint64_t length) const;

private:
    const std::uint8_t* take(std::uint64_t bytes);

    const Dyx::Vuv::UnpackedData* m_data;
    std::uint64_t m_offset;
};

// The state of one graph rebuild.
class GraphRebuildContext
{
public:
    struct NodeEntry
    {
        std::uint32_t header = 0;
        CompNodeStructPtr node;
    };

    GraphRebuildContext(AssemblyDocument& document, GraphStruct& graph);

    // Rebuilds the graph from entry with node table `table`; throws MalformedAssembly or
    // std::out_of_range on data that points outside the assembly.
    bool rebuildGraph(const Dyx::Vuv::LoadedDefinition& entry, unsigned table, std::uint32_t version);
    CompNodeStruct* rebuildNode(std::uint32_t index, std::uint32_t version);

    // Parameters (owner: the node of entry unless given).
    void readParameter(NodeEntry& entry, const char* name, WordCursor& cursor, std::uint32_t mode,
                       ParametersBaseStruct* owner = nullptr);
    void readCommonParameters(NodeEntry& entry, WordCursor& cursor, std::uint32_t flags);
    void readGradientKeys(bool colour, GradientStruct& gradient, WordCursor keys, std::uint32_t count,
                          std::uint32_t encoding);

    // FX-maps.
    void collectFxMapRecords(WordCursor& base, std::uint32_t offset, std::map<std::uint32_t, std::uint32_t>& rows);
    void rebuildFxMapRecord(NodeEntry& entry, FxMapStruct& fxMap, std::uint32_t row, std::uint32_t offset,
                            const std::map<std::uint32_t, std::uint32_t>& rows, const Dyx::Vuv::UnpackedData& data);

    AssemblyDocument& document;
    const QLMData::Desc::Functions& functions;
    std::map<std::uint32_t, ParametersBaseStruct*> globalSetters;
    GraphStruct& graph;
    std::vector<NodeEntry> nodes;

private:
    void readFxMapNode(NodeEntry& entry, WordCursor& cursor);
    // Connects input name of node to the node at the next index word (0xFFFFFFFF: none).
    void connectFromIndex(CompNodeStruct& node, const char* name, WordCursor& cursor);
    // The common parameters, then "background": the node at the next index word for mode 3,
    // else a parameter of that mode.
    void readCommonAndBackground(NodeEntry& entry, WordCursor& cursor, std::uint32_t backgroundMode);
    void setDataBlob(CompNodeStruct& node, const Dyx::Vuv::UnpackedData& data, std::uint32_t offset,
                     std::uint64_t length);
    void readRecordChain(CompNodeStruct& node, WordCursor& cursor);
    void readText(NodeEntry& entry, WordCursor& cursor);
    void readBitmap(NodeEntry& entry, WordCursor& cursor);
    void readGradient(NodeEntry& entry, WordCursor& cursor, std::uint32_t version);
    void readBlend(NodeEntry& entry, WordCursor& cursor, std::uint32_t commonFlags);
    // The warp, emboss, blur and sharpen filters.
    void readSpatialFilter(NodeEntry& entry, WordCursor& cursor, int filter, std::uint32_t commonFlags,
                           std::uint32_t version);
    void readTransformation(NodeEntry& entry, WordCursor& cursor);
    void readPixelProcessor(NodeEntry& entry, WordCursor& cursor);
    void readCurve(NodeEntry& entry, WordCursor& cursor);

    const Dyx::Vuv::LoadedDefinition* m_entry = nullptr;
    unsigned m_table = 0;
};

// Parameter setters: find or insert the named parameter of owner and set it (relativeTo 0,
// the owner's description of the name).
ParamStruct& setParameterInt(ParametersBaseStruct& owner, const char* name, std::int32_t value);
ParamStruct& setParameterFloat(ParametersBaseStruct& owner, const char* name, float value);
ParamStruct& setParameterInt2(ParametersBaseStruct& owner, const char* name, std::int32_t x, std::int32_t y);
ParamStruct& setParameterFloat2(ParametersBaseStruct& owner, const char* name, float x, float y);
ParamStruct& setParameterFloat4(ParametersBaseStruct& owner, const char* name, float x, float y, float z, float w);
ParamStruct& setParameterString(ParametersBaseStruct& owner, const char* name, const std::string& value);
ParamStruct& setParameterBool(ParametersBaseStruct& owner, const char* name, bool value);

// Reads one constant of a Desc::Type into value; other types read nothing. Returns the type
// stored (0 when nothing).
std::uint32_t readConstantValue(WordCursor& cursor, ParamValue& value, std::uint32_t type);

// Byte length of a chain of tagged records starting at cursor (the ending word included).
std::uint64_t measureRecordChain(WordCursor cursor);
float exp2i(std::int32_t e);

// Turns a parameter block back into a function graph.
class FuncGraphRebuilder
{
public:
    FuncGraphRebuilder(GraphRebuildContext& context, const std::vector<Dyx::Vuv::ParameterEntry>& entries,
                       ParametersBaseStruct& owner, FuncGraphStruct& graph);

    void rebuild(bool isOutputSize);
    void rebuildNode(std::uint32_t index);

    bool readsSystemSize = false;
    std::uint32_t outputSizeNode = 0xFFFFFFFF;

private:
    // Bounds-checked entry access: std::out_of_range("invalid vector subscript") outside.
    const Dyx::Vuv::ParameterEntry& entryAt(std::uint32_t index) const;
    void setValue(FuncNodeStruct& node, std::uint32_t type, ParamValue value);
    int setSwizzle(FuncNodeStruct& node, std::uint32_t valueType, const int components[4]);
    void readInput(FuncNodeStruct& node, std::uint32_t index, std::uint32_t uid, int& code);
    void connect(FuncNodeStruct& node, const Dyx::Vuv::ParameterEntry& entry);
    // Links the compositing node reading global `index` to the node storing it.
    void linkGlobalRead(const FuncNodeStruct& node, std::uint32_t index, const std::string& name);

    GraphRebuildContext& m_context;
    const std::vector<Dyx::Vuv::ParameterEntry>& m_entries;
    ParametersBaseStruct& m_owner;
    FuncGraphStruct& m_graph;
};

} // namespace Zelk::Cooker::Detail
