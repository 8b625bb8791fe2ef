/*
 * Finds the numbered content folders of a 7z archive and reads assemblies, metadata, descriptions
 * and packages out of them. A successful open comes first: it scans the member names and builds
 * one entry per folder number. An entry holds just its number and a pointer to the document, so
 * the document must outlive it, and its reads go back to the archive and list the folder's members
 * anew. Extraction failures end in the document's one error string, where a later failure replaces
 * an earlier one.
 */
#include "package/io/archive/QLMARDocument.h"

#include "package/io/description/QLMASMDescription.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <set>

namespace Zelk::QLMDataControl {

namespace {

const QString AssembliesPrefix = QStringLiteral("assemblies/content/");
const QString AuthoringPrefix = QStringLiteral("authoring/content/");
const QString AssemblySuffix = QStringLiteral(".qlmasm");

} // namespace

QLMARDocument::QLMARDocument(QIODevice* device)
    : m_archive(device)
{
    // A device that is not a file, such as a buffer in memory, leaves the file information empty.
    if (auto* file = qobject_cast<QFile*>(device))
        m_fileInfo = QFileInfo(file->fileName());
}

QLMARDocument::~QLMARDocument() = default;

bool QLMARDocument::open()
{
    if (!m_archive.open()) {
        m_error = m_archive.errorString();
        return false;
    }
    if (!scanContents()) {
        close();
        return false;
    }
    return true;
}

void QLMARDocument::close()
{
    // The entries go with the archive, so references taken from getContent are invalid after a
    // close.
    m_contents.clear();
    m_archive.close();
}

bool QLMARDocument::extract(unsigned index, QByteArray& bytes, uint64_t maxSize) const
{
    if (m_archive.extractFile(index, bytes, maxSize))
        return true;
    // The name is looked up for the message alone; the index stands in where the archive gives no
    // name.
    const QString name = m_archive.fileName(index).value_or(QStringLiteral("entry %1").arg(index));
    m_error = QStringLiteral("\"%1\": %2").arg(name, m_archive.errorString());
    return false;
}

bool QLMARDocument::scanContents()
{
    m_contents.clear();
    std::set<unsigned> seen;
    for (unsigned i = 0, count = m_archive.fileCount(); i < count; ++i) {
        const std::optional<QString> entry = m_archive.fileName(i);
        if (!entry)
            return false;
        const QString& name = *entry;
        QString prefix;
        if (name.startsWith(AssembliesPrefix))
            prefix = AssembliesPrefix;
        else if (name.startsWith(AuthoringPrefix))
            prefix = AuthoringPrefix;
        else
            continue;
        // The search starts behind the prefix: in "assemblies/content/12/a.xml" it finds the slash
        // after 12. A name with no further slash lies in no numbered folder and is passed over.
        const qsizetype slash = name.indexOf(QLatin1Char('/'), prefix.size());
        if (slash < 0)
            continue;
        const QString number = name.mid(prefix.size(), slash - prefix.size());
        bool ok = false;
        const unsigned value = number.toUInt(&ok, 10);
        if (number.isEmpty() || !ok)
            continue;
        // Compared as numbers, so the members of one folder, the same number under both prefixes,
        // and "7" beside "07" make one entry, which keeps the spelling met first.
        if (seen.insert(value).second)
            m_contents.emplace_back(this, number);
    }
    return true;
}

QLMARDocument::ContentEntry::ContentEntry(QLMARDocument* document, QString number)
    : m_document(document)
    , m_number(std::move(number))
{
}

QString QLMARDocument::ContentEntry::folder() const
{
    return AssembliesPrefix + m_number + QLatin1Char('/');
}

bool QLMARDocument::ContentEntry::members(std::vector<Member>& members) const
{
    const Archive::SevenZipReader& archive = m_document->m_archive;
    // The closing slash in the prefix keeps folder 1 from taking the members of folder 12.
    const QString prefix = folder();
    for (unsigned i = 0, count = archive.fileCount(); i < count; ++i) {
        std::optional<QString> name = archive.fileName(i);
        if (!name)
            return false;
        if (name->startsWith(prefix))
            members.push_back({i, std::move(*name)});
    }
    return true;
}

bool QLMARDocument::ContentEntry::readAssemblies(std::vector<AssemblyEntry>& assemblies) const
{
    const Archive::SevenZipReader& archive = m_document->m_archive;
    std::vector<Member> found;
    if (!members(found))
        return false;
    for (const auto& [i, name] : found) {
        if (!name.endsWith(AssemblySuffix))
            continue;
        // The description shares the assembly's path: "a/Main.qlmasm" looks for "a/Main.xml".
        const QString descriptionName = name.left(name.size() - AssemblySuffix.size()) + QStringLiteral(".xml");
        const std::optional<unsigned> descriptionIndex = archive.findFile(descriptionName);
        if (!descriptionIndex)
            return false;
        auto document = std::make_shared<QLMASMDocument>();
        QByteArray description;
        // Damage is no mismatch: it ends the folder's scan instead of passing the pair over.
        if (!m_document->extract(i, document->assemblyData) ||
            !m_document->extract(*descriptionIndex, description, MaxDescriptionSize))
            return false;
        if (!parseDescription(document->description, description))
            continue;
        if (!matchAssemblyDescription(*document))
            continue;
        assemblies.push_back({name, std::move(document)});
    }
    return true;
}

bool QLMARDocument::ContentEntry::readMetadata(std::shared_ptr<Metadata>& metadata) const
{
    const Archive::SevenZipReader& archive = m_document->m_archive;
    const QString prefix = folder();
    std::vector<Member> found;
    if (!members(found))
        return false;
    for (const auto& [i, name] : found) {
        if (name != prefix + QStringLiteral("metadata.json"))
            continue;
        QByteArray bytes;
        if (!m_document->extract(i, bytes))
            return false;
        const QJsonDocument json = QJsonDocument::fromJson(bytes);
        // Text that is no JSON fails, while a valid array gives an empty object, hence no records
        // and still success.
        if (json.isNull())
            return false;
        const QJsonObject object = json.object();
        // Many keys may name one member: each is read once (the copies share the bytes).
        std::map<unsigned, QByteArray> read;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().isEmpty())
                continue;
            auto entry = std::make_shared<MetadataDictEntry>();
            entry->key = it.key();
            // A value that is not a string, such as a number, becomes empty text here.
            entry->value = it.value().toString();
            if (const std::optional<unsigned> member = archive.findFile(prefix + entry->value)) {
                auto [cached, fresh] = read.try_emplace(*member);
                if (fresh && !m_document->extract(*member, cached->second))
                    return false;
                entry->data = cached->second;
                entry->isFile = true;
            }
            // A null pointer stays null when the object has no usable keys; a list that is already
            // there is appended to.
            if (!metadata)
                metadata = std::make_shared<Metadata>();
            metadata->push_back(std::move(entry));
        }
    }
    return true;
}

std::shared_ptr<QLMASMDocument> QLMARDocument::ContentEntry::findDescription() const
{
    // Only files directly in the folder are candidates: a further slash behind the folder's name
    // means a subfolder.
    const qsizetype folderSize = folder().size();
    std::vector<Member> found;
    if (!members(found))
        return {};
    for (const auto& [i, name] : found) {
        if (!name.endsWith(QStringLiteral(".xml")) || name.indexOf(QLatin1Char('/'), folderSize) >= 0)
            continue;
        auto document = std::make_shared<QLMASMDocument>();
        QByteArray bytes;
        // The tests stop at the first failure, so a damaged or foreign file just moves the search
        // on to the next one. An extraction error stays in errorString even if a later file
        // matches.
        if (m_document->extract(i, bytes, MaxDescriptionSize) && parseDescription(document->description, bytes) &&
            document->description.documentElement().tagName() == QLatin1String("qlmdescription"))
            return document;
    }
    return {};
}

bool QLMARDocument::ContentEntry::readPackages(std::vector<std::pair<QString, QDomDocument>>& packages) const
{
    std::vector<Member> found;
    if (!members(found))
        return false;
    for (const auto& [i, name] : found) {
        if (!name.endsWith(QStringLiteral(".qlm")))
            continue;
        QByteArray bytes;
        QDomDocument document;
        // A package that cannot be extracted or parsed is left out and the result stays true, so
        // the return value does not tell that the list is short.
        if (m_document->extract(i, bytes) && document.setContent(bytes))
            packages.emplace_back(name, document);
    }
    return true;
}

} // namespace Zelk::QLMDataControl
