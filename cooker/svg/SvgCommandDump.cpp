/*
 * Decodes the list word by word: a 32-bit word carries an opcode and an argument, and the opcode
 * decides which values follow. All reads go through one SvgListReader, whose position advances
 * past padding and data, so the values must be read in exactly the order and sizes in which they
 * are stored. The first failed read or unknown opcode ends the dump, as the start of the next
 * command is then not known.
 */
#include "cooker/svg/SvgCommandDump.h"

#include <cstring>
#include <sstream>

namespace Zelk::Cooker::Detail::Svg {

namespace {

// Reads little-endian values with the list's padding: each value starts at a multiple of
// its size.
class SvgListReader
{
public:
    SvgListReader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    template <class T>
    bool read(T& value)
    {
        // Rounds the position up to a multiple of the size, counted from the start of the list: at
        // 6, a four-byte value is read from 8.
        m_at = (m_at + sizeof(T) - 1) / sizeof(T) * sizeof(T);
        // Testing the position first keeps the unsigned subtraction from wrapping.
        if (m_at > m_size || m_size - m_at < sizeof(T))
            return false;
        std::memcpy(&value, m_data + m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }

    size_t position() const { return m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

const char* svgSpreadName(uint32_t spread)
{
    switch (spread) {
    case 1: return "repeat";
    case 2: return "reflect";
    case 3: return "pad";
    default: return "?";
    }
}

} // namespace

std::string dumpSvgCommandList(const uint8_t* data, size_t size, size_t* used)
{
    std::ostringstream out;
    SvgListReader in(data, size);
    const char* truncated = "truncated\n";
    // Each round consumes at least one word, so the loop ends even without an end command.
    for (;;) {
        uint32_t word = 0;
        if (!in.read(word)) {
            out << truncated;
            break;
        }
        // The low three bits are the opcode, the other 29 the argument: 33 is opcode 1 with
        // argument 4, a strip of four points.
        const uint32_t opcode = word & 7, argument = word >> 3;
        if (opcode == 0) {
            out << "end\n";
            break;
        }
        bool complete = true;
        switch (opcode) {
        case 1:
        case 2:
            out << (opcode == 1 ? "strip " : "polyline ") << argument << ':';
            // The count comes from the data; the first failed read stops the loop, however large
            // the count is.
            for (uint32_t i = 0; i < argument && complete; ++i) {
                uint16_t x = 0, y = 0;
                complete = in.read(x) && in.read(y);
                if (complete)
                    out << ' ' << x << ',' << y;
            }
            break;
        case 3:
            out << "colour " << (argument & 0xFF) << ' ' << ((argument >> 8) & 0xFF) << ' ' << ((argument >> 16) & 0xFF);
            break;
        case 4:
            out << "gradient " << argument << ':';
            for (uint32_t i = 0; i < argument && complete; ++i) {
                uint16_t offset = 0, tail = 0;
                uint8_t r = 0, g = 0, b = 0, a = 0;
                // A stop takes eight bytes; the last two are read to reach the next stop but are
                // not printed.
                complete = in.read(offset) && in.read(r) && in.read(g) && in.read(b) && in.read(a) && in.read(tail);
                if (complete)
                    out << ' ' << offset << ' ' << unsigned(r) << ' ' << unsigned(g) << ' ' << unsigned(b) << ' '
                        << unsigned(a);
            }
            break;
        case 5: {
            float c[3] = {0, 0, 0};
            complete = in.read(c[0]) && in.read(c[1]) && in.read(c[2]);
            // The argument is split again: 19 is index 2 with spread 3, "pad".
            out << "paint " << (argument >> 3) << ' ' << svgSpreadName(argument & 7);
            if (complete)
                out << ' ' << c[0] << ' ' << c[1] << ' ' << c[2];
            break;
        }
        case 6: {
            float values[11] = {};
            for (float& value : values)
                complete = complete && in.read(value);
            out << "radial " << (argument >> 3) << ' ' << svgSpreadName(argument & 7);
            if (complete)
                for (const float value : values)
                    out << ' ' << value;
            break;
        }
        default:
            out << "unknown opcode " << opcode << '\n';
            complete = false;
            break;
        }
        if (!complete) {
            // Three bits leave 7 as the only unknown opcode, and it has already printed its own
            // line.
            if (opcode <= 6)
                out << '\n' << truncated;
            break;
        }
        out << '\n';
    }
    if (used)
        *used = in.position();
    return out.str();
}

} // namespace Zelk::Cooker::Detail::Svg
