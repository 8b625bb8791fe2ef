/*
 * Handles ZIP containers that may sit behind an 8-byte marker, and looks at them in two ways.
 * libzip unpacks and lists members, while a walk over the raw bytes gives what the judging
 * functions also need: header positions, compression methods and extra fields. Both judges test
 * the marker, let the raw walk vet the layout and only then open the bytes through libzip; they
 * return the first problem as text, or an empty string. The loaded bytes must outlive the libzip
 * handle, which reads from them without a copy.
 */
#include "tests/e2e/support/ZipFiles.h"

#include "tests/e2e/support/VornikRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <zip.h>

namespace {

// The explicit length keeps the zero bytes; without it the array would end at the first one.
const QByteArray mdleMarker("MDLE\x00\x01\x00\x00", 8);
const QByteArray archiveMarker("MDR\x00\x00\x01\x00\x00", 8);

// libzip over the bytes (kept alive by the caller); an MDLE file or an MDL archive from byte 8
// on, after its marker.
zip_t* openZipBytes(const QByteArray& bytes)
{
    // Starting libzip at byte 8 makes the stored offsets fit as they are. A file too short for a
    // marker cannot match one, so the size passed below never goes negative.
    const qsizetype start = bytes.startsWith(mdleMarker) || bytes.startsWith(archiveMarker) ? 8 : 0;
    zip_source_t* source = zip_source_buffer_create(bytes.constData() + start, zip_uint64_t(bytes.size() - start), 0, nullptr);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, nullptr) : nullptr;
    // libzip takes over the source only when opening succeeds, so a failed open leaves it to be
    // freed here.
    if (source && !archive)
        zip_source_free(source);
    return archive;
}

// Replaces `content` with the unpacked member. On false it may hold just the part read before the
// error.
bool readZipEntry(zip_t* archive, zip_uint64_t index, QByteArray& content)
{
    zip_file_t* member = zip_fopen_index(archive, index, 0);
    if (!member)
        return false;
    content.clear();
    char buffer[4096];
    zip_int64_t read = 0;
    while ((read = zip_fread(member, buffer, sizeof buffer)) > 0)
        content.append(buffer, read);
    zip_fclose(member);
    // zip_fread gives 0 at the end of the data and a negative value on an error, so only 0 means
    // the member was read whole.
    return read == 0;
}

// Little-endian read that yields 0 past the end, so a truncated header fails its signature test
// instead of being read out of bounds. `at` must not be negative.
quint16 le16(const QByteArray& b, qsizetype at)
{
    return at + 2 <= b.size() ? quint16(quint8(b[at]) | quint8(b[at + 1]) << 8) : 0;
}

// The bytes 50 4B 01 02 give 0x4B50 and 0x0201, joined to 0x02014B50.
quint32 le32(const QByteArray& b, qsizetype at)
{
    return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16;
}

} // namespace

QStringList unzip(const QString& file, const QString& folder)
{
    const QByteArray bytes = VornikTest::fileBytes(file);
    zip_t* archive = openZipBytes(bytes);
    if (!archive)
        return {};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        QByteArray content;
        QFile out(QDir(folder).filePath(name));
        // The order matters: an unreadable member creates no file, and the parent folder must
        // exist before the file is opened. Files written for earlier members stay in place after a
        // failure.
        if (!readZipEntry(archive, zip_uint64_t(i), content) || !QDir().mkpath(QFileInfo(out).absolutePath())
            || !out.open(QIODevice::WriteOnly) || out.write(content) != content.size()) {
            zip_discard(archive);
            return {};
        }
        names.append(name);
    }
    // Discarding closes the archive without trying to write anything back.
    zip_discard(archive);
    return names;
}

QStringList zipMembers(const QString& file)
{
    const QByteArray bytes = VornikTest::fileBytes(file);
    zip_t* archive = openZipBytes(bytes);
    QStringList names;
    for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)));
    if (archive)
        zip_discard(archive);
    // Unlike unzip(), which keeps directory order, this result does not depend on how the archive
    // was laid out.
    names.sort();
    return names;
}

namespace {

struct ZipMember {
    QByteArray name;
    // 0 means stored without compression.
    quint16 method = 0;
    qsizetype local = 0; // position of the local header in the file
};

// The central directory of a container whose ZIP offsets count from byte 8, in directory
// order, each local header checked to be where its offset says and to need at most ZIP 2.0;
// empty with the reason in `problem` otherwise.
QList<ZipMember> membersFromByte8(const QByteArray& b, QString& problem)
{
    const qsizetype end = b.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // The first test covers both a missing record (-1) and a match inside the marker; 22 is the
    // record's size without its comment.
    if (end < 8 || end + 22 > b.size()) {
        problem = QStringLiteral("no ZIP end record");
        return {};
    }
    const quint32 directoryOffset = le32(b, end + 16);
    // The directory must end exactly where the end record starts. With 100 directory bytes at
    // offset 500 the record is at 608; an offset counted from the file's start would be 508 and
    // give 616.
    if (8 + qsizetype(directoryOffset) + qsizetype(le32(b, end + 12)) != end) {
        problem = QStringLiteral("the central directory's offset does not count from byte 8");
        return {};
    }
    QList<ZipMember> members;
    qsizetype at = 8 + qsizetype(directoryOffset);
    for (quint16 i = 0; i < le16(b, end + 10); ++i) {
        if (le32(b, at) != 0x02014B50u) {
            problem = QStringLiteral("central directory entry %1 is damaged").arg(i);
            return {};
        }
        // An entry is 46 fixed bytes followed by name, extra field and comment, whose lengths
        // stand at 28, 30 and 32. An 8-byte name with nothing after it moves `at` by 54.
        ZipMember member{b.mid(at + 46, le16(b, at + 28)), le16(b, at + 10), 8 + qsizetype(le32(b, at + 42))};
        at += 46 + le16(b, at + 28) + le16(b, at + 30) + le16(b, at + 32);
        const QString name = QString::fromUtf8(member.name);
        // The signature comes first because the version field means nothing if no local header is
        // there. Version 20 stands for 2.0.
        if (le32(b, member.local) != 0x04034B50u)
            problem = QStringLiteral("the local header of '%1' is not at its offset counted from byte 8").arg(name);
        else if (le16(b, member.local + 4) > 20)
            problem = QStringLiteral("'%1' needs ZIP %2").arg(name).arg(le16(b, member.local + 4));
        if (!problem.isEmpty())
            return {};
        members.append(member);
    }
    return members;
}

} // namespace

QString archiveProblem(const QString& file)
{
    const QByteArray b = VornikTest::fileBytes(file);
    if (!b.startsWith(archiveMarker))
        return QStringLiteral("no archive marker");
    QString problem;
    const QList<ZipMember> members = membersFromByte8(b, problem);
    if (!problem.isEmpty())
        return problem;
    // Matches at the end of the name only: "a.PNG" counts as a texture, "a.png.txt" does not.
    static const QRegularExpression texture(QStringLiteral("\\.(png|exr|jpg|jpeg|ptx|vdb)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (qsizetype i = 0; i < members.size(); ++i) {
        const QString name = QString::fromUtf8(members[i].name);
        if (i == 0 && name != QLatin1String("MANIFEST"))
            return QStringLiteral("the first member is '%1', not MANIFEST").arg(name);
        if ((i == 0 || texture.match(name).hasMatch()) && members[i].method != 0)
            return QStringLiteral("'%1' is compressed").arg(name);
    }
    // The raw walk does not show that libzip accepts the container, so it is opened once; no
    // member data is read.
    zip_t* archive = openZipBytes(b);
    if (!archive)
        return QStringLiteral("no readable ZIP after the marker");
    zip_discard(archive);
    return {};
}

QString mdleProblem(const QString& file)
{
    const QByteArray b = VornikTest::fileBytes(file);
    if (!b.startsWith(mdleMarker))
        return QStringLiteral("no MDLE marker");
    // 8 marker bytes and the 16 bytes of an MD5.
    if (b.size() < 24)
        return QStringLiteral("no hash block");
    QString problem;
    const QList<ZipMember> members = membersFromByte8(b, problem);
    if (!problem.isEmpty())
        return problem;
    zip_t* archive = openZipBytes(b);
    if (!archive)
        return QStringLiteral("no ZIP after the header");
    // Sorted by path, which is the order the hash block needs. From here on faults go into
    // `problem` rather than returning, so that the archive is always discarded.
    QMap<QByteArray, QByteArray> md5ByPath;
    for (qsizetype i = 0; i < members.size() && problem.isEmpty(); ++i) {
        const QByteArray& name = members[i].name;
        const quint16 method = members[i].method;
        const qsizetype local = members[i].local;
        QByteArray md5Field;
        // Taken from the local header, whose name follows 30 fixed bytes and whose lengths stand
        // at 26 and 28.
        const QByteArray extra = b.mid(local + 30 + le16(b, local + 26), le16(b, local + 28));
        // Each field is an id, a length and its data, so a 16-byte MD5 field advances `x` by 20.
        // Without such a field `md5Field` stays empty and cannot equal a digest.
        for (qsizetype x = 0; x + 4 <= extra.size(); x += 4 + le16(extra, x + 2))
            if (le16(extra, x) == 0x444D && le16(extra, x + 2) == 16)
                md5Field = extra.mid(x + 4, 16);
        QByteArray content;
        const zip_int64_t index = zip_name_locate(archive, name.constData(), 0);
        if (index < 0 || !readZipEntry(archive, zip_uint64_t(index), content))
            problem = QStringLiteral("'%1' cannot be read").arg(QString::fromUtf8(name));
        else if (i == 0 && name != "main.mdl")
            problem = QStringLiteral("the first member is '%1', not main.mdl").arg(QString::fromUtf8(name));
        else if (md5Field != QCryptographicHash::hash(content, QCryptographicHash::Md5))
            problem = QStringLiteral("'%1' has no MD5 extra field of its content").arg(QString::fromUtf8(name));
        else if (!name.endsWith(".mdl") && method != 0)
            problem = QStringLiteral("'%1' is compressed").arg(QString::fromUtf8(name));
        md5ByPath.insert(name, md5Field);
        if (name == "main.mdl") {
            // "import ::math::*;" passes, while "import ::other::*;" is reported.
            static const QRegularExpression standard(QStringLiteral("^import ::(std|df|math|tex|state|anno|limits|scene|debug)::"));
            for (const QByteArray& line : content.split('\n'))
                if (line.startsWith("import ") && !standard.match(QString::fromUtf8(line)).hasMatch() && problem.isEmpty())
                    problem = QStringLiteral("main.mdl has '%1'").arg(QString::fromUtf8(line));
        }
    }
    zip_discard(archive);
    if (!problem.isEmpty())
        return problem;
    // Reached only with an empty directory, since any other first member has already been
    // reported.
    if (!md5ByPath.contains("main.mdl"))
        return QStringLiteral("no main.mdl");
    QByteArray listing;
    for (auto it = md5ByPath.constBegin(); it != md5ByPath.constEnd(); ++it) // QByteArray orders bytes as unsigned
        listing += it.key() + it.value();
    if (b.mid(8, 16) != QCryptographicHash::hash(listing, QCryptographicHash::Md5))
        return QStringLiteral("the hash block is not the MD5 of the sorted paths and their MD5s");
    return {};
}
