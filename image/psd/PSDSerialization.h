#pragma once
// Big-endian field writers and patched size fields that every PSD file section is built on.

#include <QString>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class QIODevice;
class QRect;

// The frame every section of a layered PSD file is built on: big-endian field writers,
// size fields patched in place once their content is on the device, Pascal strings and
// the document description that the sections repeat.
//
// Every writer reports whether the device took all of its bytes; the sections pass that on,
// so a document write knows whether its file is complete.
namespace Zelk::PSD {

class ISerializable
{
public:
    virtual ~ISerializable() = default;
    // Writes the object at the device's current position.
    [[nodiscard]] virtual bool write(QIODevice& device) = 0;
};

[[nodiscard]] bool writeBigEndian(QIODevice& device, int8_t value);
[[nodiscard]] bool writeBigEndian(QIODevice& device, uint8_t value);
[[nodiscard]] bool writeBigEndian(QIODevice& device, int16_t value);
[[nodiscard]] bool writeBigEndian(QIODevice& device, uint16_t value);
[[nodiscard]] bool writeBigEndian(QIODevice& device, int32_t value);
[[nodiscard]] bool writeBigEndian(QIODevice& device, uint32_t value);
[[nodiscard]] bool writeBigEndian(QIODevice& device, double value);
// True at once for a count of zero or less; stops at the first failed element.
[[nodiscard]] bool writeArray(QIODevice& device, const int8_t* values, int64_t count);
[[nodiscard]] bool writeArray(QIODevice& device, const uint8_t* values, int64_t count);
[[nodiscard]] bool writeArray(QIODevice& device, const uint16_t* values, int64_t count);
// Top, left, bottom, right as signed 32-bit values.
[[nodiscard]] bool writeRect(QIODevice& device, const QRect& rect);
// The bytes up to the first zero; false when nothing was written (an empty string).
[[nodiscard]] bool writeCString(QIODevice& device, const char* text);
// False only when the device refuses the bytes (nothing to write is no failure).
[[nodiscard]] bool writeBytes(QIODevice& device, const std::string& bytes);
[[nodiscard]] bool writeBytes(QIODevice& device, const std::vector<uint8_t>& bytes);

// A u8 or u32 length written as a placeholder and patched with the content's length.
template <typename T>
class SectionSizeField
{
public:
    explicit SectionSizeField(QIODevice& device);

    [[nodiscard]] bool patch(T value);
    // Zero bytes up to a multiple of alignment, counted from the content start.
    [[nodiscard]] bool pad(uint64_t alignment);
    // Patches the field with the content length; false when the device failed or the
    // length does not fit the field.
    [[nodiscard]] bool finish();

    int64_t contentStart() const { return mContentStart; }

private:
    QIODevice& mDevice;
    int64_t mSizePosition;
    int64_t mContentStart = 0;
    bool mPlaceholderWritten = false;
};

extern template class SectionSizeField<uint8_t>;
extern template class SectionSizeField<uint32_t>;

// A length byte, the UTF-8 text and zero padding to a multiple of the alignment.
class PascalString : public ISerializable
{
public:
    explicit PascalString(uint64_t alignment);
    PascalString(const QString& name, uint64_t alignment);

    [[nodiscard]] bool write(QIODevice& device) override;

    // The bytes written for a name: at most 255 UTF-16 code units, up to the first U+0000,
    // and cut at a character boundary to at most 255 UTF-8 bytes.
    static std::string encodedName(const QString& name);

    QString mName;
    uint64_t mAlignment;
};

enum ColorMode : uint32_t {
    Bitmap = 0,
    Grayscale = 1,
    Indexed = 2,
    RGB = 3,
    CMYK = 4,
    MultiChannel = 7,
    Duotone = 8,
    Lab = 9,
    Unknown = 0xFFFF,
};

// Size, depth and colour mode of the whole document, copied into every section that needs them.
struct DocumentInfo
{
    ColorMode mColorMode = Unknown;
    uint16_t mChannelCount = 0;
    uint16_t mBitsPerChannel = 0;
    uint32_t mImageHeightInPixel = 0;
    uint32_t mImageWidthInPixel = 0;
    int32_t mHorizontalResolution = 72;
    int32_t mVerticalResolution = 72;
};

// Section 1: signature, version 1, channels, height, width, depth and colour mode.
class FileHeader : public ISerializable
{
public:
    [[nodiscard]] bool write(QIODevice& device) override;

    DocumentInfo mDocumentInfo;
};

// Section 2: a fixed 118-byte block, whatever the document holds.
class ColorModeData : public ISerializable
{
public:
    ColorModeData();
    [[nodiscard]] bool write(QIODevice& device) override;

    std::vector<uint8_t> mData;
};

} // namespace Zelk::PSD
