/*
 * Explains in one translated line why a file yielded no format version. unversionedFileLine frames
 * the cause that unversionedFileCause picks, where the first matching test wins, going from a look
 * at the first 256 bytes to a search of the whole scan range. The device is only peeked at, so its
 * position stays; it must already stand at the start, or the signatures are compared with the
 * wrong bytes.
 */
#include "package/io/UnversionedFile.h"

#include "package/io/PackageReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QRegularExpression>

namespace Zelk::QLMDataControl {

namespace {

// Free functions have no tr(), so the context is spelled out; it has to match the one the
// translations are filed under.
QString translated(const char* text)
{
    return QCoreApplication::translate("Zelk::QLMDataControl::PackageReader", text);
}

// The kind of file a leading signature marks; null when none matches.
const char* signatureKind(const QByteArray& head)
{
    static const struct
    {
        QByteArray magic;
        const char* kind;
    } signatures[] = {
        {QByteArray("\x89PNG\r\n\x1a\n", 8), "a PNG image"},
        {QByteArray("\xff\xd8\xff", 3), "a JPEG image"},
        {QByteArray("MDLE", 4), "an MDLE file"},
        {QByteArray("PK\x03\x04", 4), "a ZIP archive"},
        {QByteArray("7z\xbc\xaf\x27\x1c", 6), "a 7z archive"},
    };
    for (const auto& signature : signatures)
        if (head.startsWith(signature.magic))
            return signature.kind;
    return nullptr;
}

QString unversionedFileCause(QIODevice* device)
{
    // A null device and a failed peek both end up as an empty file.
    const QByteArray head = device ? device->peek(256) : QByteArray();
    if (head.isEmpty())
        return translated("the file is empty: a package is an XML document with a format version");
    if (const char* kind = signatureKind(head))
        return translated("the file is %1, not XML: a package is an XML document with a format version")
            .arg(QLatin1String(kind));
    // A byte-order mark, or the first character's zero byte beside its '<'.
    if (head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff") || head.startsWith(QByteArray("<\0", 2)) ||
        head.startsWith(QByteArray("\0<", 2)))
        return translated("the file is UTF-16, which is not read: save it as UTF-8");
    // UTF-16 has to be ruled out before this point: its text can begin with the byte '<' and would
    // pass for XML below.
    QByteArray text = head.startsWith("\xef\xbb\xbf") ? head.mid(3) : head;
    if (!text.trimmed().startsWith('<'))
        return translated("the file is not XML: a package is an XML document with a format version");
    // The version is looked for in the file's first MiB only (PackageReader::VersionScanBytes).
    if (device->size() > PackageReader::VersionScanBytes)
        return translated("the file is XML whose format version was not found in its first MiB: a package's \"formatVersion\" "
                          "element stands in its header");
    // An element of another form than a version: its text is named.
    static const QRegularExpression element(
        QStringLiteral("<formatVersion\\s+v\\s*=\\s*(?:\"([^\"]{0,64})\"|'([^']{0,64})')"));
    // Only one of the two groups captures, depending on the quote used, so joining them gives the
    // value: v='abc' yields an empty first group and abc in the second.
    if (const auto match = element.match(QString::fromUtf8(device->peek(PackageReader::VersionScanBytes)));
        match.hasMatch())
        return translated("its formatVersion \"%1\" is no format version: one is written as four numbers, 1.1.0.N")
            .arg(match.captured(1) + match.captured(2));
    return translated("the file is XML without a format version: no \"formatVersion\" element");
}

} // namespace

QString unversionedFileLine(const QString& file, QIODevice* device)
{
    // Both arguments go into one arg call, so a %2 inside the file name is not taken for a
    // placeholder.
    return translated("'%1' is not a package: %2").arg(file, unversionedFileCause(device));
}

} // namespace Zelk::QLMDataControl
