/*
 * Puts numbers, strings and length-prefixed sections on a device in PSD byte order. The integer
 * and double overloads end in one template that emits the most significant byte first, and arrays
 * and rectangles are built from those overloads. A section's length is unknown until its content
 * is written, so SectionSizeField reserves the space, lets the content follow and goes back to
 * fill it in. That needs a seekable device, and finish must be called while the position is still
 * at the content's end.
 */
#include "image/psd/PSDSerialization.h"

#include <QIODevice>
#include <QRect>

#include <bit>
#include <cstring>

namespace Zelk::PSD {

namespace {

// One device write of the value's bytes, most significant first.
template <typename T>
bool writeUnsignedBigEndian(QIODevice& device, T value)
{
    char bytes[sizeof(T)];
    // The shift falls from the top byte to zero: a 16-bit 300 is shifted by 8 and then by 0,
    // giving 0x01 0x2C.
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = char(value >> (8 * (sizeof(T) - 1 - i)));
    return device.write(bytes, qint64(sizeof(T))) == qint64(sizeof(T));
}

// Goes through the overload for each element, so multi-byte values are swapped one by one and not
// copied as a block.
template <typename T>
bool writeEach(QIODevice& device, const T* values, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        if (!writeBigEndian(device, values[i]))
            return false;
    }
    return true;
}

const uint8_t kColorModeBlock[118] = {
    0x68, 0x64, 0x72, 0x74, 0x00, 0x00, 0x00, 0x03, 0x3E, 0x6B, 0x85, 0x1F, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x0B, 0x00, 0x50, 0x00, 0x61, 0x00, 0x72, 0x00, 0x20, 0x00, 0x64, 0x00, 0xE9,
    0x00, 0x66, 0x00, 0x61, 0x00, 0x75, 0x00, 0x74, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x41, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00,
    0x68, 0x64, 0x72, 0x61, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x00,
    0x41, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

bool writeZeros(QIODevice& device, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i) {
        if (!writeBigEndian(device, uint8_t(0)))
            return false;
    }
    return true;
}

} // namespace

// Converting to the unsigned type keeps the two's complement bits, so -1 is written as 0xFF.
bool writeBigEndian(QIODevice& device, int8_t value) { return writeUnsignedBigEndian(device, uint8_t(value)); }
bool writeBigEndian(QIODevice& device, uint8_t value) { return writeUnsignedBigEndian(device, value); }
bool writeBigEndian(QIODevice& device, int16_t value) { return writeUnsignedBigEndian(device, uint16_t(value)); }
bool writeBigEndian(QIODevice& device, uint16_t value) { return writeUnsignedBigEndian(device, value); }
bool writeBigEndian(QIODevice& device, int32_t value) { return writeUnsignedBigEndian(device, uint32_t(value)); }
bool writeBigEndian(QIODevice& device, uint32_t value) { return writeUnsignedBigEndian(device, value); }
bool writeBigEndian(QIODevice& device, double value)
{
    // Reuses the integer path on the double's bit pattern; a numeric conversion would lose the
    // fraction.
    return writeUnsignedBigEndian(device, std::bit_cast<uint64_t>(value));
}

bool writeArray(QIODevice& device, const int8_t* values, int64_t count) { return writeEach(device, values, count); }
bool writeArray(QIODevice& device, const uint8_t* values, int64_t count) { return writeEach(device, values, count); }
bool writeArray(QIODevice& device, const uint16_t* values, int64_t count) { return writeEach(device, values, count); }

bool writeRect(QIODevice& device, const QRect& rect)
{
    // The far edges are computed because QRect's bottom() and right() lie one less than position
    // plus size: top 10 and height 20 must give 30, where bottom() returns 29.
    return writeBigEndian(device, int32_t(rect.top())) && writeBigEndian(device, int32_t(rect.left()))
        && writeBigEndian(device, int32_t(rect.top() + rect.height()))
        && writeBigEndian(device, int32_t(rect.left() + rect.width()));
}

bool writeCString(QIODevice& device, const char* text)
{
    const qint64 length = qint64(std::strlen(text));
    // An empty text reports failure, so a caller for whom empty is valid has to test for it first,
    // as PascalString::write does.
    return length > 0 && device.write(text, length) == length;
}

bool writeBytes(QIODevice& device, const std::string& bytes)
{
    const qint64 length = qint64(bytes.size());
    return length == 0 || device.write(bytes.data(), length) == length;
}

bool writeBytes(QIODevice& device, const std::vector<uint8_t>& bytes)
{
    const qint64 length = qint64(bytes.size());
    return length == 0 || device.write(reinterpret_cast<const char*>(bytes.data()), length) == length;
}

template <typename T>
SectionSizeField<T>::SectionSizeField(QIODevice& device)
    : mDevice(device), mSizePosition(device.pos())
{
    // The position still equals the field's own here, so patch writes without seeking and leaves
    // the device at the start of the content.
    mPlaceholderWritten = patch(0);
    mContentStart = mDevice.pos();
}

template <typename T>
bool SectionSizeField<T>::patch(T value)
{
    const int64_t current = mDevice.pos();
    const bool away = current != mSizePosition;
    if (away && !mDevice.seek(mSizePosition))
        return false;
    const bool written = writeBigEndian(mDevice, value);
    // Back to the end even when the write failed, so later fields do not overwrite content.
    const bool back = !away || mDevice.seek(current);
    return written && back;
}

template <typename T>
bool SectionSizeField<T>::pad(uint64_t alignment)
{
    // Call before finish if the zeros are to count in the length. Ten content bytes at alignment 4
    // leave a remainder of 2 and get two zeros; the alignment must not be zero.
    const uint64_t n = uint64_t(mDevice.pos() - mContentStart) % alignment;
    return n == 0 || writeZeros(mDevice, alignment - n);
}

template <typename T>
bool SectionSizeField<T>::finish()
{
    const uint64_t length = uint64_t(mDevice.pos() - mContentStart);
    // Refused instead of truncated: a one-byte field accepts a length of 255 but not 256.
    if (!mPlaceholderWritten || length > std::numeric_limits<T>::max())
        return false;
    return patch(T(length));
}

// The member definitions are visible in this source alone, so another length type needs its own
// instantiation here.
template class SectionSizeField<uint8_t>;
template class SectionSizeField<uint32_t>;

PascalString::PascalString(uint64_t alignment)
    : mAlignment(alignment)
{
}

PascalString::PascalString(const QString& name, uint64_t alignment)
    : mName(name), mAlignment(alignment)
{
}

std::string PascalString::encodedName(const QString& name)
{
    // A first cut in UTF-16 units that bounds the conversion; the byte limit is applied after it,
    // as one unit can take up to three bytes.
    qsizetype units = std::min<qsizetype>(name.size(), 255);
    // A surrogate pair is kept whole or dropped whole.
    if (units > 0 && units < name.size() && name.at(units - 1).isHighSurrogate())
        --units;
    std::string text = name.left(units).toUtf8().toStdString();
    text.resize(std::strlen(text.c_str())); // a U+0000 ends the name
    if (text.size() > 255) {
        // Steps back to the start of the character that crosses the limit: if a three-byte
        // character begins at byte 254, byte 255 is a continuation, so the cut moves to 254 and
        // drops it whole.
        size_t cut = 255;
        while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) // not inside a UTF-8 sequence
            --cut;
        text.resize(cut);
    }
    return text;
}

bool PascalString::write(QIODevice& device)
{
    const int64_t start = device.pos();
    SectionSizeField<uint8_t> length(device);
    const std::string text = encodedName(mName);
    bool ok = text.empty() || writeCString(device, text.c_str());
    // finish stands first so that the length is patched even after a failed text write, and it
    // runs before the padding, which the length must not include.
    ok = length.finish() && ok;
    // Measured from the length byte, not from the text: five text bytes make six in total, so
    // alignment 4 adds two zeros.
    const uint64_t n = uint64_t(device.pos() - start) % mAlignment;
    return ok && (n == 0 || writeZeros(device, mAlignment - n));
}

bool FileHeader::write(QIODevice& device)
{
    const int8_t reserved[6] = {};
    // The order is the file layout, 26 bytes in all, matching what readPSDFile takes apart; the
    // first failed write ends the chain.
    return writeCString(device, "8BPS") && writeBigEndian(device, uint16_t(1)) && writeArray(device, reserved, 6)
        && writeBigEndian(device, mDocumentInfo.mChannelCount)
        && writeBigEndian(device, mDocumentInfo.mImageHeightInPixel)
        && writeBigEndian(device, mDocumentInfo.mImageWidthInPixel)
        && writeBigEndian(device, mDocumentInfo.mBitsPerChannel)
        && writeBigEndian(device, uint16_t(mDocumentInfo.mColorMode));
}

ColorModeData::ColorModeData()
    : mData(std::begin(kColorModeBlock), std::end(kColorModeBlock))
{
}

bool ColorModeData::write(QIODevice& device)
{
    SectionSizeField<uint32_t> size(device);
    // The result is kept instead of returned at once, so the size field is patched in either case.
    const bool ok = writeBytes(device, mData);
    return size.finish() && ok;
}

} // namespace Zelk::PSD
