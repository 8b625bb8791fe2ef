#pragma once
// The images and font files that the node records of one assembly share.

#include "cooker/bitmaps/BitmapDecoder.h"
#include "cooker/writers/DataBlockBuilder.h"
#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Zelk::Cooker::Detail {

// A data block holding one buffer of a stored image, with the 128-bit hash (XXH3, seed 0)
// that finds equal content before the bytes are compared.
struct StoredBitmapBlock
{
    uint32_t slot = 0;
    uint64_t length = 0;
    uint64_t hashLow = 0;
    uint64_t hashHigh = 0;
};

// One image stored in the assembly: kind 0 decoded from a resource file, 1 the pixels of a node
// rebuilt from a compiled assembly (2 until stored).
struct BitmapEntry
{
    uint32_t kind = 2;
    BitmapDecodeRequest request; // its bytes are gone once decoded; the key keeps their hash
    uint32_t outputFormat = 0;
    uint32_t formatCode = 0;
    std::optional<StoredBitmapBlock> firstBlock;
    std::optional<StoredBitmapBlock> secondBlock;
};

// The data shared between node records of one assembly: decoded images and font files.
struct EmbeddedData
{
    std::vector<BitmapEntry> bitmapEntries;
    // Font blocks by the MurmurHash3 key of the font file's bytes.
    std::map<uint32_t, uint32_t> fontBlocks;
    // Bytes of the bitmaps stored with JPEG compression (cooked format 4).
    uint64_t jpegBitmapBytes = 0;
};

} // namespace Zelk::Cooker::Detail
