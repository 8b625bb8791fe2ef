#include "platform/quelm_engine/src/native/ProgramReference.h"

#include "platform/quelm_engine/src/EngineError.h"

#include <span>

namespace Vornik::QuelmCpu {

std::optional<FunctionProgram> programAt(const LinkedGraph& graph, uint32_t offset, std::string& error)
{
    const std::size_t size = graph.bytes.size();
    if (offset % 4 != 0 || offset < graph.headerSize || offset >= size) {
        error = formatText("function reference %u does not point at a program of the %zu-byte buffer", offset, size);
        return std::nullopt;
    }
    // The buffer is 64-byte aligned and the offset a multiple of 4: the words are read in place.
    const auto* words = reinterpret_cast<const uint32_t*>(graph.bytes.data() + offset);
    std::string why;
    std::optional<FunctionProgram> program =
        FunctionProgram::verify(std::span<const uint32_t>(words, (size - offset) / 4), why);
    if (!program)
        error = formatText("the function program at %u is refused: ", offset) + why;
    return program;
}

} // namespace Vornik::QuelmCpu
