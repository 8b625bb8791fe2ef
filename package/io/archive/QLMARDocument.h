#pragma once
// The layout of a ".qlmar" archive: its content folders and their metadata.

#include "package/io/archive/SevenZipReader.h"
#include "package/io/description/QLMASMDocument.h"

#include <QByteArray>
#include <QDomDocument>
#include <QFileInfo>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QIODevice;

namespace Zelk::QLMDataControl {

// The layout of a ".qlmar" archive: numbered content folders under "assemblies/content/"
// (compiled assemblies with their descriptions, "metadata.json") and "authoring/content/".
class QLMARDocument
{
public:
    // One metadata key of a content folder; a value that names a member of the folder
    // brings that member's bytes.
    struct MetadataDictEntry
    {
        QString key;
        QString value;
        bool isFile = false;
        QByteArray data;
    };
    using Metadata = std::vector<std::shared_ptr<MetadataDictEntry>>;

    struct AssemblyEntry
    {
        QString name;
        std::shared_ptr<QLMASMDocument> document;
    };

    class ContentEntry
    {
    public:
        ContentEntry(QLMARDocument* document, QString number);

        const QString& number() const { return m_number; }
        // The matched assembly and description pairs; a ".qlmasm" without its ".xml" ends the
        // scan (false), keeping the pairs found before it.
        bool readAssemblies(std::vector<AssemblyEntry>& assemblies) const;
        // The records of the folder's "metadata.json"; the vector is made with its first record.
        bool readMetadata(std::shared_ptr<Metadata>& metadata) const;
        std::shared_ptr<QLMASMDocument> findDescription() const;
        bool readPackages(std::vector<std::pair<QString, QDomDocument>>& packages) const;

    private:
        struct Member
        {
            unsigned index;
            QString name;
        };

        QString folder() const;
        // The archive's members under this folder, in archive order.
        bool members(std::vector<Member>& members) const;

        QLMARDocument* m_document;
        QString m_number;
    };

    explicit QLMARDocument(QIODevice* device);
    ~QLMARDocument();

    bool open();
    void close();
    bool scanContents();
    std::size_t getContentCount() const { return m_contents.size(); }
    const ContentEntry& getContent(std::size_t index) const { return m_contents.at(index); }
    const QFileInfo& fileInfo() const { return m_fileInfo; }
    // Why the archive could not be opened, or which member failed to decode; empty when
    // nothing went wrong. A damaged member stops the reading of its folder.
    const QString& errorString() const { return m_error; }

private:
    // Extracts a member; a failure (damage, or a member larger than maxSize) is kept in
    // errorString.
    bool extract(unsigned index, QByteArray& bytes, uint64_t maxSize = UINT64_MAX) const;

    mutable Archive::SevenZipReader m_archive;
    QFileInfo m_fileInfo;
    std::vector<ContentEntry> m_contents;
    mutable QString m_error;
};

} // namespace Zelk::QLMDataControl
