#pragma once

// Small hostile image files, built byte by byte: headers that declare more than the file
// holds, channel and palette counts their pixels cannot back, and EXR files whose pixels
// would take minutes and gigabytes to decode. Shared by the tests of the program's codecs and
// of the MDL runtime's image plug-in.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VornikTest::HostileImages {

inline std::string le16(uint32_t v)
{
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}

inline std::string le32(uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

inline std::string be16(uint32_t v)
{
    return {char((v >> 8) & 0xFF), char(v & 0xFF)};
}

inline std::string be32(uint32_t v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}

struct Exr
{
    uint32_t width = 4;
    uint32_t height = 4;
    uint8_t compression = 0; // 0 none, 3 ZIP, 4 PIZ, ...
    std::vector<std::pair<std::string, uint32_t>> channels{{"B", 1}, {"G", 1}, {"R", 1}};
    uint32_t sampling = 1;
    bool tiled = false;
    uint32_t tileSize = 16;
    uint8_t levelMode = 0;       // 0 one level, 1 mipmaps, 2 ripmaps
    uint32_t extraVersionBits = 0; // 0x800 deep, 0x1000 multi-part
    uint32_t bodyBytes = 64;     // bytes after the header: offset table and chunks
    std::string bodyStart;       // the body's first bytes; the rest are zero
    std::string extraAttributes; // after the standard ones
};

inline std::string exrAttribute(const std::string& name, const std::string& type, const std::string& value)
{
    return name + '\0' + type + '\0' + le32(uint32_t(value.size())) + value;
}

// An EXR file with the described header and `bodyBytes` bytes after it.
inline std::string exrFile(const Exr& e)
{
    std::string channels;
    for (const auto& [name, type] : e.channels)
        channels += name + '\0' + le32(type) + std::string(4, '\0') + le32(e.sampling) + le32(e.sampling);
    channels += '\0';
    const std::string window = le32(0) + le32(0) + le32(e.width - 1) + le32(e.height - 1);
    std::string file = le32(20000630u) + le32(2 | (e.tiled ? 0x200 : 0) | e.extraVersionBits);
    file += exrAttribute("channels", "chlist", channels);
    file += exrAttribute("compression", "compression", std::string(1, char(e.compression)));
    file += exrAttribute("dataWindow", "box2i", window);
    file += exrAttribute("displayWindow", "box2i", window);
    file += exrAttribute("lineOrder", "lineOrder", std::string(1, '\0'));
    file += exrAttribute("pixelAspectRatio", "float", le32(0x3F800000));
    file += exrAttribute("screenWindowCenter", "v2f", std::string(8, '\0'));
    file += exrAttribute("screenWindowWidth", "float", le32(0x3F800000));
    if (e.tiled)
        file += exrAttribute("tiles", "tiledesc", le32(e.tileSize) + le32(e.tileSize) + std::string(1, char(e.levelMode)));
    file += e.extraAttributes + '\0';
    std::string body = e.bodyStart;
    body.resize(e.bodyBytes, '\0');
    return file + body;
}

// A hostile file, what it is, and a fragment of the reason our header check gives.
struct HostileFile
{
    std::string name;
    std::string bytes;
    std::string reason;
};

// The damaged and hostile EXR files every EXR reader must refuse.
inline std::vector<HostileFile> hostileExrFiles()
{
    std::vector<HostileFile> files;
    Exr e;
    e.width = 16384;
    e.height = 16384;
    files.push_back({"exr declaring 16384x16384 pixels in 400 bytes", exrFile(e), "EXR declares 16384 chunks"});
    e = Exr();
    e.width = 65536;
    e.height = 32;
    e.compression = 4;
    e.bodyBytes = 400;
    files.push_back({"exr whose one PIZ chunk would inflate 12 MB from 400 bytes", exrFile(e), "EXR pixels decompress"});
    e = Exr();
    e.width = 4096;
    e.height = 4096;
    e.tiled = true;
    e.tileSize = 1;
    e.levelMode = 2;
    e.bodyBytes = 4000;
    files.push_back({"exr of one-pixel ripmap tiles in 4 KB", exrFile(e), "EXR declares"});
    e = Exr();
    e.width = 0x80000000u;
    files.push_back({"exr with a data window 2^31 wide", exrFile(e), "implausible EXR data window"});
    e = Exr();
    e.channels.assign(65, {"Y", 1});
    files.push_back({"exr with 65 channels", exrFile(e), "damaged EXR header"});
    e = Exr();
    e.channels = {{"R", 7}};
    files.push_back({"exr with a channel of type 7", exrFile(e), "damaged EXR header"});
    e = Exr();
    e.channels.clear();
    files.push_back({"exr without channels", exrFile(e), "damaged EXR header"});
    e = Exr();
    e.sampling = 0;
    files.push_back({"exr with sampling 0", exrFile(e), "damaged EXR header"});
    e = Exr();
    e.compression = 10;
    files.push_back({"exr of compression 10", exrFile(e), "without valid channels, data window or compression"});
    e = Exr();
    e.extraVersionBits = 0x1000;
    files.push_back({"multi-part exr", exrFile(e), "several parts"});
    e = Exr();
    e.extraVersionBits = 0x800;
    files.push_back({"deep exr", exrFile(e), "deep data"});
    // OpenEXR reads attributes of fixed-size types by their type and allocates a preview's
    // pixels before reading them: a size that disagrees desynchronises or exhausts it.
    e = Exr();
    e.extraAttributes = exrAttribute("preview", "preview", le32(30000) + le32(30000));
    files.push_back({"exr whose preview declares 30000x30000 pixels", exrFile(e), "damaged EXR header"});
    e = Exr();
    // OpenEXR reads four bytes of "gain", then the hidden attribute, whose 2 GB it never finds:
    // FreeImage's load of this 400-byte file did not end within minutes.
    e.extraAttributes = exrAttribute("gain", "float", le32(0) + "x" + '\0' + "opq" + '\0' + le32(0x7FF00000));
    files.push_back({"exr whose float attribute hides a 2 GB attribute", exrFile(e), "damaged EXR header"});
    // A channel list is read up to its empty name: bytes after it are read as attributes.
    e = Exr();
    e.extraAttributes = exrAttribute("more", "chlist",
                                     std::string("Y") + '\0' + le32(1) + std::string(4, '\0') + le32(1) + le32(1) + '\0' +
                                         "x" + '\0' + "opq" + '\0' + le32(0x7FF00000));
    files.push_back({"exr whose second channel list hides a 2 GB attribute", exrFile(e), "damaged EXR header"});
    e = Exr();
    e.tiled = true;
    e.tileSize = 16384;
    e.bodyBytes = 200;
    files.push_back({"exr of 4x4 pixels in tiles of 16384x16384", exrFile(e), "EXR tiles of 16384x16384"});
    e = Exr();
    e.bodyBytes = 200;
    e.bodyStart = le32(0) + le32(0x100);
    files.push_back({"exr whose chunk offset lies beyond the file", exrFile(e), "EXR chunk 0 lies outside the file"});
    const std::string whole = exrFile(Exr());
    files.push_back({"exr cut inside its header", whole.substr(0, 100), "damaged EXR header"});
    return files;
}

} // namespace VornikTest::HostileImages
