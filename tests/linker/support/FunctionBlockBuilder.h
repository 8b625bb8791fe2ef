#pragma once

// Packed function blocks (the assembly's parameter blocks) for the compiler's tests, built
// half-word by half-word in 4-aligned storage and read back with the assembly reader.

#include "package/io/assembly/ParameterBlockReader.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace LinkerTest {

class FunctionBlockBuilder
{
public:
    static constexpr uint16_t none = 0xFFFF; // an unconnected input

    // One row: its 16-bit fields (input indices, small values) and, 4-aligned after them,
    // its 32-bit words (constants, uids, loop limits).
    FunctionBlockBuilder& row(uint32_t kind, uint32_t valueType, std::vector<uint16_t> fields,
                              std::vector<uint32_t> words = {})
    {
        const size_t descriptor = m_half.size();
        m_half.push_back(0);
        m_half.insert(m_half.end(), fields.begin(), fields.end());
        if (!words.empty() && m_half.size() % 2)
            m_half.push_back(0);
        for (uint32_t w : words) {
            m_half.push_back(uint16_t(w & 0xFFFF));
            m_half.push_back(uint16_t(w >> 16));
        }
        const uint32_t length = uint32_t(m_half.size() - descriptor - 1);
        m_half[descriptor] = uint16_t(kind | (valueType << 6) | (length << 10));
        ++m_count;
        return *this;
    }
    FunctionBlockBuilder& floatConstant(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return row(0, 4, {}, {bits});
    }

    // Reads the finished block; a block the reader refuses is a fault of the test.
    Dyx::Vuv::ParameterBlockReader read()
    {
        m_half[0] = m_count;
        m_storage.assign((m_half.size() + 1) / 2, 0);
        std::memcpy(m_storage.data(), m_half.data(), m_half.size() * 2);
        Dyx::Vuv::ParameterBlockReader reader;
        if (!reader.read(reinterpret_cast<const uint8_t*>(m_storage.data()), m_storage.size() * 4))
            throw std::logic_error("test function block does not read");
        return reader;
    }

private:
    std::vector<uint16_t> m_half{0}; // starts with the place of the row count
    uint16_t m_count = 0;
    std::vector<uint32_t> m_storage;
};

} // namespace LinkerTest
