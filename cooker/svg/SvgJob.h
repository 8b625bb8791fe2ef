#pragma once
// The records that hand one SVG resource to the pipeline and bring its messages back.

#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

namespace Zelk::Cooker::Detail {
class TypedWriter;
}

// The records through which the cooker hands one SVG resource to the pipeline and gets
// its messages back.
namespace Zelk::Cooker::Detail::Svg {

struct SvgMessage
{
    int32_t level = 0; // 0 warning, 1 error
    std::string text;

    friend bool operator==(const SvgMessage&, const SvgMessage&) = default;
};

struct SvgJob
{
    QIODevice* source = nullptr; // opened read-only; may be null
    float flatteningStep = 4.0f; // segment length of flattened curves, in user units
    bool greyscale = false;
    std::string documentName; // the file named where the document is not well-formed
    std::vector<SvgMessage> messages;
    bool failed = false;
    // Set with an error when the document exceeds the reader's limits (entity expansion,
    // nesting depth, element count, flattened points), gives its canvas a negative size or is
    // not well-formed XML: the parse stops and the pipeline writes no command list.
    bool refused = false;

    void error(const std::string& text);
    void warning(const std::string& text);
};

struct SvgOutputTarget
{
    TypedWriter* stream = nullptr; // a fresh data block of the command list (position 0)
    int32_t colourEnabled = 1;     // 0 for masks: no colour or gradient commands

    // Bytes written through this target; the stream pads itself from it.
    int32_t position() const;
};

} // namespace Zelk::Cooker::Detail::Svg
