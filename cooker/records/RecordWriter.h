#pragma once
// Writes the node records, node table, outputs, input defaults and graph section of an assembly.

#include "cooker/bitmaps/BitmapReadAhead.h"
#include "cooker/records/EmbeddedData.h"
#include "cooker/writers/BinaryStream.h"
#include "core/FontDatabase.h"
#include "data/attribute/Vec.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::Cooker {
class CookContext;
}

namespace Zelk::Cooker::Detail {

class DataBlockBuilder;
class ParameterEvaluator;
struct CompNodeStruct;
struct GraphStruct;
struct GraphOutputStruct;
struct ResourceStruct;
struct RawDataBitmap;
struct ParamStruct;

// The fields one node record gathers before its header word is composed.
struct NodeRecordContext
{
    int engineCode = -1;
    int outputSizeLog2[2] = {0, 0};
    int tiling = 0;
    int pixelRatio = 0;
    int format = 0;
    bool sizeFixed = false;
    uint32_t flagWord = 0;
    BinaryStream staticPart;
    BinaryStream parameterPart;
};

// Writes the node records, the node table, the output descriptors, the input defaults and
// the graph section of one assembly. Every failure adds one level-2 diagnostic naming the
// graph and node, and makes the caller fail the back end.
class RecordWriter
{
public:
    RecordWriter(CookContext& context, GraphStruct& root, ParameterEvaluator& parameters, DataBlockBuilder& builder,
                 std::optional<uint32_t>& formatVersion, std::vector<uint32_t>& referencedInputs);

    uint32_t raiseVersion(uint32_t version);
    // Bytes of the bitmaps stored JPEG-compressed so far.
    uint64_t jpegBitmapBytes() const { return m_embedded.jpegBitmapBytes; }

    // Node records (one per node of kinds 0, 2 and 6, in node order).
    bool writeNodeRecords();
    bool writeNodeRecord(CompNodeStruct& node);
    uint32_t writeNodeTable();

    // Size rules and header word.
    void fillNodeSizeContext(CompNodeStruct& node, NodeRecordContext& record, int engineCode);
    std::pair<int, int> getOutputSize(CompNodeStruct& node);
    // False (with its diagnostic) when the node's pixel-size program cannot be encoded.
    bool writeNodeRecordHeader(CompNodeStruct& node, NodeRecordContext& record);
    // Square pixels: nothing (0), the constant correction (1) or a program computing it when
    // the pixel size or output size is dynamic (2); none when that program cannot be encoded.
    std::optional<int> writePixelSize(CompNodeStruct& node, const int sizeLog2[2], BinaryStream& sizeValues,
                                      bool doubled);

    // Graph inputs and outputs.
    void pruneUnreferencedInputs();
    uint32_t writeOutputDescriptors();
    // A root output's format code is one of the codes and keeps the output's channels (no grey
    // code for a colour output); else it is reported, naming graph, output and code.
    bool rootFormatFits(uint32_t selector, bool grayscale, const GraphOutputStruct& output);
    // False (with its diagnostic) when a default does not hold what its input kind needs.
    bool writeInputDefaults(uint32_t& slot);
    void applyLimits();
    void writeOutputList(BinaryStream& section);
    void writeInputList(BinaryStream& section);

    // Small queries of the records.
    int getParameterPresence(CompNodeStruct& node, const char* identifier) const;
    bool writeConnectedOrderIndex(CompNodeStruct& node, const char* input, BinaryStream& stream);
    // The node's graph URL, or "unknown graph".
    QString graphName(const CompNodeStruct& node) const;
    // A resource of another type than the node's parameter reads, reported naming node,
    // graph, parameter, resource and both types.
    void refuseResourceKind(const CompNodeStruct& node, const ResourceStruct& resource, const char* parameter,
                            const char* kind);
    // One level-2 diagnostic "<graph>: node <uid>: <what>"; returns false.
    bool fail(const CompNodeStruct& node, const QString& what);

private:
    bool writeFilterRecord(CompNodeStruct& node, int filterKind, NodeRecordContext& record);
    // Bitmaps (also input bridges and overridden nodes): a graph input's uid or stored pixels.
    bool writeBitmap(CompNodeStruct& node, NodeRecordContext& record);
    bool writeImageSource(CompNodeStruct& node, NodeRecordContext& record);
    // The image format code, or nothing when the node's resource gives no image.
    std::optional<uint32_t> writeBitmapResource(CompNodeStruct& node, const int sizeLog2[2], bool colour,
                                                int& outputFormat, BinaryStream& record);
    // The PNG file itself (format code 10, or 11 where the node resizes it with the box
    // filter) when the engine's decoding of it gives what the decoder would store; nothing
    // otherwise, and the caller decodes.
    std::optional<uint32_t> writePngFile(const BitmapDecodeRequest& request, BinaryStream& record);
    static constexpr uint32_t PngFileCode = 10;
    static constexpr uint32_t PngFileBoxCode = 11;
    static constexpr uint32_t PngFileVersion = 10;
    // Reads the files of the bitmap nodes at once when there are several.
    void readBitmapsAhead();
    // The pixels of a node rebuilt from a compiled assembly; returns the image format code.
    uint32_t writeRawBitmap(const RawDataBitmap& raw, BinaryStream& record);
    // Pixel bytes with their content hash, computed once for the lookup and the store.
    struct BitmapBytes
    {
        const char* data = nullptr;
        uint64_t length = 0;
        uint64_t hashLow = 0;
        uint64_t hashHigh = 0;
    };
    static BitmapBytes hashBitmapBytes(const char* data, uint64_t length);
    BitmapEntry* findBitmapEntryByContent(const BitmapBytes& first, const BitmapBytes& second);
    StoredBitmapBlock storeBitmapBlock(const BitmapBytes& bytes);
    // Text with its font block; pixel and value processors and distance.
    bool writeText(CompNodeStruct& node, NodeRecordContext& record);
    // The node's font resource, or the face its "fontdata" names; a name the machine lacks (or
    // none) draws in the default face, with a warning naming both. Null with an error when
    // nothing can draw the text.
    Font::FontHandle textFont(CompNodeStruct& node);
    Font::FontHandle namedTextFont(const CompNodeStruct& node, const QString& name);
    uint32_t fontBlockFor(const char* data, uint64_t size);
    bool writePixelProcessor(CompNodeStruct& node, NodeRecordContext& record);
    bool writeValueProcessor(CompNodeStruct& node, NodeRecordContext& record);
    bool giveInputFunction(CompNodeStruct& node);
    bool writeDistance(CompNodeStruct& node, NodeRecordContext& record);
    bool writeRequiredIndex(CompNodeStruct& node, const char* input, BinaryStream& stream);
    // SVG filter; the command list of an SVG resource (also vector masks), always one fix-up.
    bool writeSvg(CompNodeStruct& node, NodeRecordContext& record);
    void writeSvgResource(CompNodeStruct& node, ParamStruct* pathParameter, bool mask, bool grayscale,
                          BinaryStream& record);

    // Blend and colour adjustments.
    bool writeBlend(CompNodeStruct& node, NodeRecordContext& record);
    bool writeGrayscaleConversion(CompNodeStruct& node, NodeRecordContext& record);
    bool writeShuffle(CompNodeStruct& node, NodeRecordContext& record);
    bool writeUniform(CompNodeStruct& node, NodeRecordContext& record);
    bool writeHsl(CompNodeStruct& node, NodeRecordContext& record);
    bool writeLevels(CompNodeStruct& node, NodeRecordContext& record);
    // Gradient map, dynamic gradient and curve; FX-map with its pattern tree.
    bool writeGradient(CompNodeStruct& node, NodeRecordContext& record);
    bool writeDynamicGradient(CompNodeStruct& node, NodeRecordContext& record);
    bool writeCurve(CompNodeStruct& node, NodeRecordContext& record);
    bool writeFxMap(CompNodeStruct& node, NodeRecordContext& record);
    // Transformation, warps, blurs and normals.
    bool writeTransformation(CompNodeStruct& node, NodeRecordContext& record);
    bool writeWarp(CompNodeStruct& node, NodeRecordContext& record);
    bool writeEmboss(CompNodeStruct& node, NodeRecordContext& record);
    bool writeMotionBlur(CompNodeStruct& node, NodeRecordContext& record);
    bool writeBlur(CompNodeStruct& node, NodeRecordContext& record);
    bool writeDirectionalMotionBlur(CompNodeStruct& node, NodeRecordContext& record);
    bool writeDirectionalWarp(CompNodeStruct& node, NodeRecordContext& record);
    bool writeSharpen(CompNodeStruct& node, NodeRecordContext& record);
    bool writeNormal(CompNodeStruct& node, NodeRecordContext& record);

    CookContext& m_context;
    GraphStruct& m_root;
    ParameterEvaluator& m_parameters;
    DataBlockBuilder& m_builder;
    std::optional<uint32_t>& m_version;
    std::vector<uint32_t>& m_referencedInputs;
    EmbeddedData m_embedded;
    BitmapReadAhead m_readAhead;
};

} // namespace Zelk::Cooker::Detail
