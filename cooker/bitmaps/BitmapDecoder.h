#pragma once
// Decoding of a bitmap node's resource bytes into raw pixels or a JPEG stream, reused per request key.

#include <QByteArray>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::ColorManagement {
class ColorManagementEngine;
}
namespace Zelk::Surfaces {
class Surface;
}

namespace Zelk::Cooker::Detail {

class BitmapReadAhead;

// What one bitmap node asks of a resource's encoded bytes; also the key under which the
// decoded result is reused within one assembly.
struct BitmapDecodeRequest
{
    const char* data = nullptr; // borrowed from the resource's resolver while decoding
    int64_t size = 0;
    // The key's part for the bytes: their hash, so that an entry outlives them.
    uint64_t sourceHash[2] = {0, 0};
    int outputSize[2] = {0, 0}; // log2 of width and height
    bool colour = false;
    bool linearFilter = false;
    int outputKind = 0; // the resource's cooked format; 4 asks for JPEG compression
    float quality = 0.0f;
    uint32_t depth = 0; // 0 8-bit, 1 16-bit integer, 2 16-bit float, 3 32-bit float
    QSize canvasSize;   // invalid: no canvas
    QPoint canvasOffset;
    bool clearToBlack = false;
    std::shared_ptr<ColorManagement::ColorManagementEngine> colourEngine;
    std::string colourSpace;
    bool premultiplied = true;
    QByteArray formatHint; // not part of the key

    // Points the request at the bytes and hashes them (one pass at memory speed).
    void setSource(const char* bytes, int64_t length);
    bool operator==(const BitmapDecodeRequest& other) const;
};

struct DecodedBitmap
{
    int format = 0;     // engine bitmap format: components | depth code, or 8/9 for JPEG
    uint32_t depth = 0; // the depth index actually used
    std::vector<char> pixels; // the JPEG stream
    std::vector<char> alpha;  // the JPEG alpha plane (format 9 only)
    // Raw pixels as packed rows, top row first: the decoded image itself when its rows
    // already are, else a repacked copy.
    std::shared_ptr<const Surfaces::Surface> packed;

    // The raw pixels or the JPEG stream, wherever they are.
    const char* pixelData() const;
    uint64_t pixelSize() const;
};

// Precision class of a surface format: 1 16-bit integer, 2 16-bit float, 3 32-bit float,
// 0 for 8-bit and every two-channel format.
int precisionClassOf(uint32_t surfaceFormat);

// Decodes the request's bytes into the engine's pixel layout. False (out untouched) when no
// codec reads them, the read fails, the image is larger than the image limits allow, or the
// JPEG compression fails (then *compressionFailed is set, when given). The file's image is
// taken from readAhead when it holds it.
bool decodeBitmap(DecodedBitmap& out, const BitmapDecodeRequest& request, bool* compressionFailed = nullptr,
                  BitmapReadAhead* readAhead = nullptr);

} // namespace Zelk::Cooker::Detail
