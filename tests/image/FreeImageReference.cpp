/*
 * Decodes a byte array through the shared codec manager, with an option choosing the reader, and
 * compares two such results by description, pixel rows and remaining options.
 */
#include "FreeImageReference.h"

#include "CodecTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace ImageTest {

using namespace Zelk::Surfaces;

CodecRead loadImage(const QByteArray& file, const char* suffix, bool throughFreeImage)
{
    CodecRead result;
    if (throughFreeImage)
        result.options.setValue("read_through_freeimage", true);
    QByteArray bytes = file;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    result.surface = codecManager()->load(&device, suffix, &result.options);
    // The flag is ours, not the file's: left in, it would make the option maps of the two readings
    // differ.
    result.options.values.remove("read_through_freeimage");
    return result;
}

void expectSameSurface(const CodecRead& ours, const CodecRead& reference)
{
    ASSERT_TRUE(ours.surface && reference.surface);
    const SurfaceDesc& a = ours.surface->desc;
    const SurfaceDesc& b = reference.surface->desc;
    EXPECT_EQ(a.pixelFormat, b.pixelFormat);
    EXPECT_EQ(a.alphaFormat, b.alphaFormat);
    EXPECT_EQ(std::abs(a.stride), std::abs(b.stride));
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // Rows of different formats may differ in length, so they are compared only when the formats
    // match.
    for (uint32_t y = 0; y < a.height && a.pixelFormat == b.pixelFormat; ++y)
        ASSERT_EQ(std::memcmp(ours.surface->row(y), reference.surface->row(y), ours.surface->getRowSize()), 0)
            << "row " << y;
    EXPECT_EQ(ours.options.values, reference.options.values);
}

} // namespace ImageTest
