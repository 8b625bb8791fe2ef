#include "package/io/UnversionedFile.h"

#include "package/io/PackageReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>

namespace Zelk::QLMDataControl {

namespace {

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
    const QByteArray head = device ? device->peek(256) : QByteArray();
    if (head.isEmpty())
        return translated("the file is empty: a package is an XML document with a format version");
    if (const char* kind = signatureKind(head))
        return translated("the file is %1, not XML: a package is an XML document with a format version")
            .arg(QLatin1String(kind));
    QByteArray text = head.startsWith("\xef\xbb\xbf") ? head.mid(3) : head;
    if (!text.trimmed().startsWith('<'))
        return translated("the file is not XML: a package is an XML document with a format version");
    // The version is looked for in the file's first MiB only (PackageReader::VersionScanBytes).
    if (device->size() > PackageReader::VersionScanBytes)
        return translated("the file is XML whose format version was not found in its first MiB: a package's \"formatVersion\" "
                          "element stands in its header");
    return translated("the file is XML without a format version: no \"formatVersion\" element");
}

} // namespace

QString unversionedFileLine(const QString& file, QIODevice* device)
{
    return translated("'%1' is not a package: %2").arg(file, unversionedFileCause(device));
}

} // namespace Zelk::QLMDataControl
