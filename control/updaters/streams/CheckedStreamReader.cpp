/*
 * Decodes Qt data streams while checking stored lengths and counts against the bytes left before
 * the stream reads them. readVariantAt is the hub: it peeks at the type id and chooses a path.
 * Maps and lists go through readMapEntries and readList, which call it again one level deeper;
 * texts go through readLengthPrefixed, images through readImage, and other leaves through leafSize
 * and readFixedLeaf. They all share one stream position and one error text, and the first failure
 * ends the read. The stream version must be set before values are read, by readStreamVersion or,
 * as readOptionVariantMap does, by the caller.
 */
#include "control/updaters/streams/CheckedStreamReader.h"

#include "core/messages/Msg.h"
#include "control/updaters/streams/GuiStreamValues.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QStringList>
#include <QUrl>

namespace Zelk::QLMDataControl {

namespace {

const char* const readerContext = "Zelk::QLMDataControl::CheckedStreamReader";

// Variant type ids of Qt 5 streams.
enum Qt5Type : quint32
{
    // Written out as numbers because they come from the data: later Qt majors number the Qt Gui
    // types differently, so the current QMetaType constants wouldn't match.
    Invalid = 0,
    Bool = 1,
    Int = 2,
    UInt = 3,
    LongLong = 4,
    ULongLong = 5,
    Double = 6,
    Char = 7,
    Map = 8,
    List = 9,
    String = 10,
    StringList = 11,
    ByteArray = 12,
    BitArray = 13,
    Date = 14,
    Time = 15,
    DateTime = 16,
    Url = 17,
    Locale = 18,
    Rect = 19,
    RectF = 20,
    Size = 21,
    SizeF = 22,
    Line = 23,
    LineF = 24,
    Point = 25,
    PointF = 26,
    Hash = 28,
    Uuid = 30,
    Long = 32,
    Short = 33,
    Char8 = 34,
    ULong = 35,
    UShort = 36,
    UChar = 37,
    Float = 38,
    SChar = 40,
    ByteArrayList = 49,
    Pixmap = 65,
    Color = 67,
    Image = 70,
    Polygon = 71,
    Bitmap = 73,
    Transform = 80,
    Vector2D = 82,
    Vector3D = 83,
    Vector4D = 84,
    Quaternion = 85,
    PolygonF = 86,
};

// Qt 5's ids of the types Qt Gui registers.
constexpr quint32 FirstGuiType = 64;
constexpr quint32 LastGuiType = PolygonF;

constexpr qint64 VariantHeader = 5; // type id, null flag
constexpr quint32 NullLength = 0xFFFFFFFFu;

// Bytes of the values whose size does not depend on their content; 0 for the others.
// Floating-point values are 64-bit in every stream version read here.
qint64 fixedSize(quint32 typeId)
{
    switch (typeId) {
    case Bool:
    case Char8:
    case UChar:
    case SChar:
        return 1;
    case Char:
    case Short:
    case UShort:
        return 2;
    case Int:
    case UInt:
    case Time:
        return 4;
    case LongLong:
    case ULongLong:
    case Double:
    case Date:
    case Size:
    case Point:
    case Long:
    case ULong:
    case Float:
        return 8;
    case Color:
        // One byte for the colour spec and five 16-bit numbers: 1 + 5 * 2 = 11.
        return 11;
    case Rect:
    case SizeF:
    case Line:
    case PointF:
    case Uuid:
    case Vector2D:
        return 16;
    case Vector3D:
        return 24;
    case RectF:
    case LineF:
    case Vector4D:
    case Quaternion:
        return 32;
    case Transform:
        // A 3 by 3 matrix of 64-bit numbers: 9 * 8 = 72.
        return 72;
    default:
        return 0;
    }
}

} // namespace

// The stream is built on the member, not on the parameter, so peeks by offset and stream reads go
// over the same bytes. Members are initialised in declaration order, so m_bytes has to be declared
// before m_stream.
CheckedStreamReader::CheckedStreamReader(const QByteArray& bytes)
    : m_bytes(bytes)
    , m_stream(m_bytes)
{}

qint64 CheckedStreamReader::position() const
{
    return m_stream.device()->pos();
}

qint64 CheckedStreamReader::remaining() const
{
    return m_bytes.size() - position();
}

// Keeps the first text, which lies closest to the cause, and ignores later ones. The constant
// false lets callers report and return in one statement.
bool CheckedStreamReader::fail(const QString& text)
{
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

// The gate before each read: it moves nothing, and it refuses once the reader has failed. The
// number in the text is the total size, the place where the data ends.
bool CheckedStreamReader::need(qint64 count)
{
    if (failed())
        return false;
    if (count < 0 || count > remaining())
        return fail(QCoreApplication::translate(readerContext, "the data ends early (byte %1)").arg(m_bytes.size()));
    return true;
}

// Reads a big-endian number, the stream's default byte order, without moving the position: bytes
// 00 00 01 02 give 258. It checks no bounds, so the caller must first make sure that four bytes
// exist at that offset.
quint32 CheckedStreamReader::peekUInt32(qint64 at) const
{
    const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

bool CheckedStreamReader::readStreamVersion()
{
    qint32 version = 0;
    if (!readInt32(version))
        return false;
    // The type ids and value sizes used here are those of Qt 5 streams, so other versions are
    // refused before a value is read.
    if (version < QDataStream::Qt_5_0 || version > QDataStream::Qt_5_15)
        return fail(QCoreApplication::translate(readerContext, "stream version %1 is not readable").arg(version));
    m_stream.setVersion(version);
    return true;
}

bool CheckedStreamReader::readInt32(qint32& value)
{
    if (!need(4))
        return false;
    m_stream >> value;
    return true;
}

// Checks a length prefix and the content behind it but leaves the stream in front of the prefix,
// because the stream operator that follows reads the prefix itself. The length counts bytes; with
// a unit of 2, a stored 6 means three characters and a stored 5 is corrupt. The null marker must
// be tested first: it is odd and would otherwise fail that check.
bool CheckedStreamReader::readLengthPrefixed(qint64& length, int unit)
{
    if (!need(4))
        return false;
    const quint32 stored = peekUInt32(position());
    if (stored == NullLength) {
        length = 0;
        return true;
    }
    if (stored % unit != 0)
        return fail(QCoreApplication::translate(readerContext, "the value at byte %1 is corrupt").arg(position()));
    length = stored;
    return need(4 + length);
}

bool CheckedStreamReader::readString(QString& value)
{
    qint64 length = 0;
    if (!readLengthPrefixed(length, 2))
        return false;
    m_stream >> value;
    // More bytes than the whole data holds can't be left, so this need() call fails and sets the
    // error text if the stream went wrong.
    return m_stream.status() == QDataStream::Ok || need(m_bytes.size() + 1);
}

bool CheckedStreamReader::readByteArray(QByteArray& value)
{
    qint64 length = 0;
    if (!readLengthPrefixed(length, 1))
        return false;
    m_stream >> value;
    return m_stream.status() == QDataStream::Ok || need(m_bytes.size() + 1);
}

bool CheckedStreamReader::readVariant(QVariant& value)
{
    return readVariantAt(value, 0);
}

bool CheckedStreamReader::readVariantMap(QVariantMap& value)
{
    QList<MapEntry> entries;
    value.clear();
    if (!readMapEntries(entries, 0, false))
        return false;
    // Entries with the same key collapse here and the later one wins; readVariantMapEntries keeps
    // them all, in stream order.
    for (const MapEntry& entry : entries)
        value.insert(entry.key, entry.value);
    return true;
}

bool CheckedStreamReader::readVariantMapEntries(QList<MapEntry>& entries)
{
    entries.clear();
    return readMapEntries(entries, 0, true);
}

bool CheckedStreamReader::readMapEntries(QList<MapEntry>& entries, int depth, bool keepRaw)
{
    if (!need(4))
        return false;
    const qint64 at = position();
    // The count is checked before the loop starts, so a huge one can't drive it. With 36 bytes
    // behind the count and at least 9 per entry, a count of 4 passes and 5 fails.
    const quint32 count = peekUInt32(at);
    // Each entry holds at least an empty key and a variant header.
    if (count > (remaining() - 4) / (4 + VariantHeader))
        return fail(
            QCoreApplication::translate(readerContext, "the count %1 at byte %2 exceeds the data").arg(count).arg(at));
    m_stream.skipRawData(4);
    for (quint32 i = 0; i < count; ++i) {
        MapEntry entry;
        if (!readString(entry.key))
            return false;
        const qint64 start = position();
        if (!readVariantAt(entry.value, depth + 1))
            return false;
        // The raw bytes run from the type id to the end of the value, header included. Nested maps
        // are read with keepRaw off, so just the outermost entries carry them.
        if (keepRaw)
            entry.rawValue = m_bytes.mid(start, position() - start);
        entries.append(std::move(entry));
    }
    return true;
}

bool CheckedStreamReader::readList(QVariantList& list, int depth)
{
    if (!need(4))
        return false;
    const qint64 at = position();
    const quint32 count = peekUInt32(at);
    if (count > (remaining() - 4) / VariantHeader)
        return fail(
            QCoreApplication::translate(readerContext, "the count %1 at byte %2 exceeds the data").arg(count).arg(at));
    m_stream.skipRawData(4);
    for (quint32 i = 0; i < count; ++i) {
        QVariant item;
        if (!readVariantAt(item, depth + 1))
            return false;
        list.append(item);
    }
    return true;
}

// Tells how many bytes follow the variant header. Zero means the type can't be read; a result
// above the bytes left means the data is too short, which makes need() fail in readFixedLeaf. The
// types that need a look at their content are singled out before the peek.
qint64 CheckedStreamReader::leafSize(quint32 typeId, qint64 valueStart) const
{
    if (const qint64 size = fixedSize(typeId))
        return size;
    if (typeId != BitArray && typeId != Polygon && typeId != PolygonF && typeId != Locale && typeId != DateTime)
        return 0;
    const qint64 left = m_bytes.size() - valueStart;
    if (left < 4)
        return left + 1; // too short whatever follows
    const quint32 count = peekUInt32(valueStart);
    switch (typeId) {
    case BitArray:
        // The count is in bits, rounded up to whole bytes: 12 bits take 4 + (12 + 7) / 8 = 6
        // bytes.
        return 4 + (qint64(count) + 7) / 8;
    case Polygon:
        return 4 + qint64(count) * 8;
    case PolygonF:
        return 4 + qint64(count) * 16;
    case Locale:
        return count == NullLength ? 4 : 4 + qint64(count);
    case DateTime: {
        // Julian day (8 bytes), milliseconds (4), time-spec byte; time spec 2 (offset from UTC)
        // adds a 4-byte offset in seconds.
        if (left < 13)
            return left + 1;
        const int spec = static_cast<qint8>(m_bytes.at(valueStart + 12));
        if (spec == 2)
            return 17;
        // Local time and UTC add nothing after the spec byte. Other specs give 0, and
        // readVariantAt then reports the type as unreadable.
        return spec == 0 || spec == 1 ? 13 : 0;
    }
    default:
        return 0;
    }
}

// The stream must still stand at start, in front of the header, because the variant operator reads
// the type id and null flag itself. Afterwards the position has to match the computed size
// exactly; a mismatch would shift every value that follows.
bool CheckedStreamReader::readFixedLeaf(QVariant& value, qint64 start, qint64 size)
{
    if (!need(VariantHeader + size))
        return false;
    m_stream >> value;
    if (m_stream.status() != QDataStream::Ok || position() != start + VariantHeader + size)
        return fail(QCoreApplication::translate(readerContext, "the value at byte %1 is corrupt").arg(start));
    return true;
}

bool CheckedStreamReader::readImage(QVariant& value)
{
    const qint64 markerAt = position();
    qint32 present = 0;
    if (!readInt32(present))
        return false;
    if (!GuiStreamValues::available())
        return fail(
            QCoreApplication::translate(readerContext, "the image at byte %1 needs Qt Gui, which is not available")
                .arg(markerAt));
    if (present == 0) {
        // Pixmaps and bitmaps come through here as well, so a null one also becomes a null QImage.
        value = QVariant(QMetaType(QMetaType::QImage));
        return true;
    }
    // The PNG file that follows ends with its "IEND" chunk.
    const qint64 start = position();
    static const QByteArray Signature("\x89PNG\r\n\x1a\n", 8);
    if (!need(8))
        return false;
    if (m_bytes.mid(start, 8) != Signature)
        return fail(QCoreApplication::translate(readerContext, "the image at byte %1 is not readable").arg(start));
    qint64 end = start + 8;
    // The stream stores no total length for the image, so its end is found chunk by chunk. A chunk
    // takes 12 bytes besides its data: length, type and checksum, 4 each. An empty closing chunk
    // thus moves end by 12.
    for (;;) {
        if (m_bytes.size() - end < 12)
            return need(end - position() + 12);
        const quint32 length = peekUInt32(end);
        // Checked before end moves, which keeps end inside the data. The need() call asks for one
        // byte more than is left and so reports the early end.
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > m_bytes.size() - end)
            return need(m_bytes.size() - position() + 1);
        const bool last = m_bytes.mid(end + 4, 4) == "IEND";
        end += 12 + length;
        if (last)
            break;
    }
    // The size is worked out from the header before decoding, so an image above the limit is
    // refused without its pixels being allocated.
    const QVariant image = pngDecodedSize(start) > (qint64(ImageAllocationLimitMB) << 20)
                               ? QVariant()
                               : GuiStreamValues::decodePng(m_bytes.mid(start, end - start), m_stream.version());
    if (!image.isValid())
        return fail(QCoreApplication::translate(readerContext, "the image at byte %1 is not readable").arg(start));
    // Decoding worked on a separate piece of the bytes, so the stream itself still has to be moved
    // past the image.
    m_stream.skipRawData(int(end - start));
    value = image;
    return true;
}

qint64 CheckedStreamReader::pngDecodedSize(qint64 start) const
{
    // The header chunk comes first: width and height (4 bytes each), bit depth, colour type.
    if (m_bytes.size() - start < 26 || m_bytes.mid(start + 12, 4) != "IHDR")
        return 0;
    // Offsets count from the signature: 8 bytes, then the chunk's length and type, so width starts
    // at 16. An 8-bit image of 100 by 50 gives 400 bytes per row and 20000 in all; with 16-bit
    // samples it is 40000.
    const qint64 width = peekUInt32(start + 16);
    const qint64 height = peekUInt32(start + 20);
    const int bitDepth = quint8(m_bytes.at(start + 24));
    // Decoded as 32-bit pixels, or 64-bit ones from 16-bit samples, rows padded to 4 bytes.
    const qint64 pixelBits = bitDepth == 16 ? 64 : 32;
    return (width * pixelBits + 31) / 32 * 4 * height;
}

bool CheckedStreamReader::readVariantAt(QVariant& value, int depth)
{
    // Nesting is followed by recursion, so without this bound deeply nested data could use up the
    // call stack.
    if (depth > MaxNesting)
        return fail(QCoreApplication::translate(readerContext, "values nested deeper than %1 levels").arg(MaxNesting));
    const qint64 start = position();
    if (!need(VariantHeader))
        return false;
    const quint32 typeId = peekUInt32(start);
    // The branches that build the value themselves skip the header first. The default branch
    // doesn't, because readFixedLeaf lets the stream read it again.
    switch (typeId) {
    case Invalid:
        m_stream.skipRawData(int(VariantHeader));
        value = QVariant();
        return true;
    case Map:
    case Hash: {
        m_stream.skipRawData(int(VariantHeader));
        QList<MapEntry> entries;
        if (!readMapEntries(entries, depth, false))
            return false;
        if (typeId == Map) {
            QVariantMap map;
            for (const MapEntry& entry : entries)
                map.insert(entry.key, entry.value);
            value = map;
        } else {
            QVariantHash hash;
            for (const MapEntry& entry : entries)
                hash.insert(entry.key, entry.value);
            value = hash;
        }
        return true;
    }
    case List: {
        m_stream.skipRawData(int(VariantHeader));
        QVariantList list;
        if (!readList(list, depth))
            return false;
        value = list;
        return true;
    }
    case String: {
        m_stream.skipRawData(int(VariantHeader));
        QString text;
        if (!readString(text))
            return false;
        value = text;
        return true;
    }
    case ByteArray:
    case Url: {
        m_stream.skipRawData(int(VariantHeader));
        QByteArray bytes;
        if (!readByteArray(bytes))
            return false;
        // A URL is stored in its percent-encoded form, which is plain ASCII, so the Latin-1
        // conversion loses nothing.
        value = typeId == ByteArray ? QVariant(bytes) : QVariant(QUrl(QString::fromLatin1(bytes)));
        return true;
    }
    case StringList:
    case ByteArrayList: {
        m_stream.skipRawData(int(VariantHeader));
        if (!need(4))
            return false;
        const qint64 at = position();
        const quint32 count = peekUInt32(at);
        // Even an empty element takes the 4 bytes of its length prefix.
        if (count > (remaining() - 4) / 4)
            return fail(QCoreApplication::translate(readerContext, "the count %1 at byte %2 exceeds the data")
                            .arg(count)
                            .arg(at));
        m_stream.skipRawData(4);
        QStringList texts;
        QByteArrayList arrays;
        for (quint32 i = 0; i < count; ++i) {
            QString text;
            QByteArray bytes;
            if (typeId == StringList) {
                if (!readString(text))
                    return false;
                texts.append(text);
            } else {
                if (!readByteArray(bytes))
                    return false;
                arrays.append(bytes);
            }
        }
        value = typeId == StringList ? QVariant(texts) : QVariant::fromValue(arrays);
        return true;
    }
    case Pixmap:
    case Image:
    case Bitmap:
        m_stream.skipRawData(int(VariantHeader));
        return readImage(value);
    default: {
        const qint64 size = leafSize(typeId, start + VariantHeader);
        if (size == 0)
            return fail(QCoreApplication::translate(readerContext, "value type %1 at byte %2 is not readable")
                            .arg(typeId)
                            .arg(start));
        // The stream reads Qt Gui's types once Qt Gui has registered them.
        if (typeId >= FirstGuiType && typeId <= LastGuiType && !GuiStreamValues::available())
            return fail(QCoreApplication::translate(readerContext,
                                                    "value type %1 at byte %2 needs Qt Gui, which is not available")
                            .arg(typeId)
                            .arg(start));
        return readFixedLeaf(value, start, size);
    }
    }
}

// Option data is read without a version number in front, so the version is set by hand before the
// first value. error is written on failure alone.
bool readOptionVariantMap(const QString& base64, QList<CheckedStreamReader::MapEntry>& entries, QString& error)
{
    CheckedStreamReader reader(QByteArray::fromBase64(base64.toUtf8()));
    reader.setStreamVersion(OptionStreamVersion);
    if (reader.readVariantMapEntries(entries))
        return true;
    error = reader.error();
    // A failure midway leaves the entries read before it in the list; clearing keeps callers from
    // using a partial map.
    entries.clear();
    return false;
}

void noteUnreadableOption(const QSharedPointer<Core::Msg>& message, const char* context, const QString& option,
                          const QString& owner, const QString& reason)
{
    // The three texts are filled in by one arg() call, so a "%2" inside an option name isn't
    // replaced in turn. The caller's context decides where the translation is looked up.
    if (message)
        message->addChild(
            QCoreApplication::translate(context, "Unreadable option \"%1\" of \"%2\": %3").arg(option, owner, reason),
            Core::Msg::Warning);
}

} // namespace Zelk::QLMDataControl
