#pragma once
// The JPEG streams of a bitmap record, their headers read and decoded, alpha from a second.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Vornik::QuelmCpu {

// The streams of a JPEG bitmap record: a colour (or gray) stream and, for records with
// alpha, a second stream whose gray becomes the alpha channel.
struct JpegStreams {
    const uint8_t* color = nullptr;
    std::size_t colorSize = 0;
    const uint8_t* alpha = nullptr; // null when the record has no alpha stream
    std::size_t alphaSize = 0;
};

// Splits a JPEG record: u32 length of the first stream, with alpha a u32 length of the
// second, then the first stream's bytes and the second's. False with a message when the
// lengths run past the record.
bool splitJpegRecord(const uint8_t* record, std::size_t size, bool withAlpha, JpegStreams& streams, std::string& error);

// Reads the headers only: the size of the first stream, and the check that the alpha
// stream has the same size. False with libturbojpeg's message for anything it cannot read.
bool readJpegSize(const JpegStreams& streams, uint32_t& width, uint32_t& height, std::string& error);

// Decodes the streams with libturbojpeg into an RGBA8 image (gray JPEGs give (v, v, v, 1));
// with an alpha stream, alpha = that stream's gray. nullopt with a message on failure.
std::optional<NodeImage> decodeJpeg(const JpegStreams& streams, std::string& error);

} // namespace Vornik::QuelmCpu
