/*
 * Builds one package from an archive. Both import entry points go through read(), which opens the
 * archive and, folder by folder, hands the assemblies and then the metadata to a
 * QLMASMDocumentReader that adds to the same package. A failure at any of these steps drops the
 * whole package and returns null. File paths are collected from the finished package, so a failed
 * import contributes none.
 */
#include "package/io/importers/QLMARImporter.h"

#include "core/log/Log.h"
#include "core/messages/Msg.h"
#include "package/content/ContentFactories.h"
#include "package/content/Package.h"
#include "package/io/archive/QLMARDocument.h"
#include "package/io/description/QLMASMDocumentReader.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {
const Core::Log::ChannelLogger s_qlmarLog("QLMDataControl/QLMARImporter");
}

bool QLMARImporter::canImport(const QUrl& url) const
{
    return urlEndsWith(url, QStringLiteral(".qlmar"));
}

Data::BaseObject* QLMARImporter::importData(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                            Core::ProgressCB*) const
{
    bool refusalNamed = false;
    return read(device, message, refusalNamed);
}

Data::BaseObject* QLMARImporter::importWithFindings(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                                    Core::ProgressCB*, ImportFindings& findings) const
{
    // read() sets refusalNamed to true but never clears it, so the caller's starting value
    // survives a success or a refusal by the document reader.
    Data::BaseObject* object = read(device, message, findings.refusalNamed);
    if (object)
        Data::collectFilePathAttributes(object, findings.filePaths);
    return object;
}

Data::BaseObject* QLMARImporter::read(QIODevice* device, const QSharedPointer<Core::Msg>& message, bool& refusalNamed)
{
    QLMARDocument document(device);
    if (!document.open()) {
        // Which file and what is wrong with it: the line alone must say it.
        QString text = QCoreApplication::translate("Dyx::Core::QLMARImporter", "Unable to open file");
        if (!document.fileInfo().filePath().isEmpty())
            text += QStringLiteral(" '%1'").arg(document.fileInfo().filePath());
        if (!document.errorString().isEmpty())
            text += QStringLiteral(": %1").arg(document.errorString());
        s_qlmarLog.warning(text);
        if (message)
            message->addChild(text, Core::Msg::Error);
        refusalNamed = true;
        return nullptr;
    }
    // Just the last suffix is cut: "wood.v2.qlmar" gives the identifier "wood.v2". When no such
    // file exists on disk the identifier is empty.
    const QString identifier = document.fileInfo().exists() ? document.fileInfo().completeBaseName() : QString();
    // Owned here until release() at the end, so each early return frees the partly filled package.
    std::unique_ptr<QLMData::Content::Package> package(QLMData::Content::createPackage(identifier, QString()));
    // A member that fails to decode (a bad CRC) fails the import: its content would be lost.
    auto damaged = [&] {
        // Damage shows through the document's error text, so this check has to follow each read of
        // members, before what was read is used.
        if (document.errorString().isEmpty())
            return false;
        const QString text =
            QCoreApplication::translate("Dyx::Core::QLMARImporter", "Damaged archive member %1").arg(document.errorString());
        s_qlmarLog.warning(text);
        if (message)
            message->addChild(text, Core::Msg::Error);
        refusalNamed = true;
        return true;
    };
    for (std::size_t i = 0; i < document.getContentCount(); ++i) {
        const QLMARDocument::ContentEntry& content = document.getContent(i);
        std::vector<QLMARDocument::AssemblyEntry> assemblies;
        content.readAssemblies(assemblies);
        if (damaged())
            return nullptr;
        for (const QLMARDocument::AssemblyEntry& assembly : assemblies) {
            QLMASMDocumentReader reader(assembly.document, message);
            // The reader was given message for its own reasons; refusalNamed stays as it was,
            // because no line naming the archive is added here.
            if (!reader.read(package.get()))
                return nullptr;
        }
        std::shared_ptr<QLMARDocument::Metadata> metadata;
        const bool metadataRead = content.readMetadata(metadata);
        if (damaged())
            return nullptr;
        // Metadata is optional: without a damage error, a false result or a null pointer merely
        // skips this step.
        if (metadataRead && metadata) {
            QLMASMDocumentReader reader(metadata, message);
            if (!reader.read(package.get()))
                return nullptr;
        }
    }
    document.close();
    return package.release();
}

} // namespace Zelk::QLMDataControl
