#pragma once
// Writes the cooked root graph as a compiled assembly.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::Cooker {
class CookContext;
}

namespace Zelk::Cooker::Detail {

class DataBlockBuilder;
class ParameterEvaluator;
struct GraphStruct;

// Writes the cooked root graph as a compiled assembly ("QLAM"): header, section table, the
// data area with the node records, node table, output descriptors and input defaults, and
// the graph definition last.
class AssemblyWriter
{
public:
    static constexpr uint32_t DefaultCookerBuild = 395105148;

    // The builder and the format version are the cooker's: parameter programs written while the
    // records are written go through the same builder and raise the same version. The builder
    // stays engaged after the write until the next one (nodes refer to their record streams).
    AssemblyWriter(CookContext& context, GraphStruct& root, ParameterEvaluator& parameters,
                   std::vector<uint32_t>& referencedInputs, std::optional<DataBlockBuilder>& builder,
                   std::optional<uint32_t>& formatVersion);

    // Clears `out` and fills it. False when a node or value cannot be written: one level-2
    // diagnostic is in the context's errors and `out` is left empty (no partial assembly).
    // Too many outputs or inputs are reported and cut, and the assembly is still written.
    bool write(std::string& out, uint32_t& contentId, uint32_t cookerBuild = DefaultCookerBuild);
    // Bytes of the bitmaps the last write stored JPEG-compressed.
    uint64_t jpegBitmapBytes() const { return m_jpegBitmapBytes; }

private:
    // One level-2 diagnostic (its %1 is the graph URL); leaves no partial assembly.
    bool failWith(const QString& text, std::string& out);

    CookContext& m_context;
    GraphStruct& m_root;
    ParameterEvaluator& m_parameters;
    std::vector<uint32_t>& m_referencedInputs;
    std::optional<DataBlockBuilder>& m_builder;
    std::optional<uint32_t>& m_version;
    uint64_t m_jpegBitmapBytes = 0;
};

} // namespace Zelk::Cooker::Detail
