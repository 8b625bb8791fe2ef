#pragma once
// A bounds-checked reader of the Qt 5 data-stream values older packages stored.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>
#include <QSharedPointer>
#include <QVariant>

namespace Zelk::Core {
class Msg;
}

namespace Zelk::QLMDataControl {

// Reads values that older packages stored in Qt's data-stream format (stream versions of
// Qt 5, whose variant type ids it knows), from bytes held in memory. Every count and
// length is checked against the bytes left before anything is allocated, and nesting is
// bounded, so garbled or truncated input ends in an error text, never in a crash or an
// allocation beyond the input. A value type it cannot read is an error too.
class CheckedStreamReader
{
public:
    // One entry of a variant map; the entries of readVariantMapEntries keep the bytes of
    // their value (variant header included), so that they can be written back as read.
    struct MapEntry
    {
        QString key;
        QVariant value;
        QByteArray rawValue;
    };

    // Decoded images larger than this are refused: stored previews are far smaller.
    static constexpr int ImageAllocationLimitMB = 64;
    static constexpr int MaxNesting = 64;

    explicit CheckedStreamReader(const QByteArray& bytes);

    // The signed 32-bit version a stream begins with, applied to the rest.
    bool readStreamVersion();
    // For streams that carry no version of their own; only versions of Qt 5 are readable.
    void setStreamVersion(int version) { m_stream.setVersion(version); }
    bool readInt32(qint32& value);
    bool readString(QString& value);
    bool readByteArray(QByteArray& value);
    bool readVariant(QVariant& value);
    bool readVariantMap(QVariantMap& value);
    bool readVariantMapEntries(QList<MapEntry>& entries);

    // Why the last read failed; later reads fail too.
    const QString& error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

private:
    qint64 position() const;
    qint64 remaining() const;
    bool need(qint64 count);
    bool fail(const QString& text);
    quint32 peekUInt32(qint64 at) const;
    bool readLengthPrefixed(qint64& length, int unit);
    bool readVariantAt(QVariant& value, int depth);
    // Only the entries of the outermost map keep their bytes.
    bool readMapEntries(QList<MapEntry>& entries, int depth, bool keepRaw);
    bool readList(QVariantList& list, int depth);
    bool readImage(QVariant& value);
    // The bytes the PNG file at `start` decodes to, from its header; 0 without one.
    qint64 pngDecodedSize(qint64 start) const;
    bool readFixedLeaf(QVariant& value, qint64 start, qint64 size);
    qint64 leafSize(quint32 typeId, qint64 valueStart) const;

    QByteArray m_bytes;
    QDataStream m_stream;
    QString m_error;
};

// The stream version of the option values that carry none (Qt 5.13 to 5.15).
constexpr int OptionStreamVersion = 19;

// The variant map of a Base64 option text that holds one map at OptionStreamVersion, in
// the order of the stream; false with the reason when it cannot be read.
bool readOptionVariantMap(const QString& base64, QList<CheckedStreamReader::MapEntry>& entries, QString& error);

// Notes (type 3) that the stored value of an option of owner (the identifier of the
// element holding the options) cannot be read, translated in the updater's context.
void noteUnreadableOption(const QSharedPointer<Core::Msg>& message, const char* context, const QString& option,
                          const QString& owner, const QString& reason);

} // namespace Zelk::QLMDataControl
