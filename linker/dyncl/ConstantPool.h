#pragma once
// The constant pool of a link: every distinct value once, laid out in 16-byte rows.

#include <array>
#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// A constant the generated code loads from the pool (seven 32-bit words, in creation
// order in the compile unit).
struct ConstantEntry {
    std::array<uint32_t, 4> lanes{};  // raw bits, repeated cyclically beyond the width
    uint32_t width = 0;               // leading lanes compared against a pool row
    uint32_t widestWidth = 0;         // 1: one pool word, 2: two, 3 and 4: a 16-byte row
    uint32_t load = 0;                // index of the loading operation; after layout the slot
};

// Builds the constant pool of a link: every distinct value once, 4-word values on 16-byte
// rows in ascending unsigned order, pairs and single words sharing the leading words of a
// row when they can, else following in ascending order; padded with zeros to a multiple
// of 16 words. Sets each entry's load to the word index of its first lane. work is scratch
// reused between calls. An entry of widest width 0 is a programming error
// (std::invalid_argument).
void layoutConstantPool(std::vector<ConstantEntry>& entries, std::vector<uint32_t>& pool,
                        std::vector<uint32_t>& work);

} // namespace Dyx::Linker::Detail::DynCl
