/*
 * Imports an assembly file together with the XML description beside it. Both are read into one
 * QLMASMDocument, the description is parsed and matched against the assembly, and a
 * QLMASMDocumentReader then fills a new package from the pair. The first step that fails ends the
 * import with null. The device must already be open for reading, and it is closed here once its
 * bytes are taken.
 */
#include "package/io/importers/QLMASMImporter.h"

#include "core/messages/Msg.h"
#include "package/content/ContentFactories.h"
#include "package/content/Package.h"
#include "package/io/description/QLMASMDescription.h"
#include "package/io/description/QLMASMDocumentReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace Zelk::QLMDataControl {

namespace {

// Assemblies larger than this are refused before they are read (descriptions: MaxDescriptionSize).
constexpr qint64 MaxAssemblySize = qint64(1) << 30;

// Fills placeholders for one or three arguments; any other count leaves the text as translated.
// Without a translation the key itself is shown.
void addError(const QSharedPointer<Core::Msg>& message, const char* key, const QStringList& arguments = {})
{
    if (!message)
        return;
    QString text = QCoreApplication::translate("Dyx::Core::QLMASMImporter", key);
    // One pass over the placeholders: a path holding "%2" stays as it is.
    if (arguments.size() == 1)
        text = text.arg(arguments[0]);
    else if (arguments.size() == 3)
        text = text.arg(arguments[0], arguments[1], arguments[2]);
    message->addChild(text, Core::Msg::Error);
}

} // namespace

bool QLMASMImporter::canImport(const QUrl& url) const
{
    return urlEndsWith(url, QStringLiteral(".qlmasm"));
}

Data::BaseObject* QLMASMImporter::importData(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                             Core::ProgressCB*) const
{
    // The description is found through the file's name, which a plain QIODevice lacks. A null
    // device also ends up here.
    auto* file = qobject_cast<QFile*>(device);
    if (!file) {
        addError(message, "ERROR_WRONG_DEVICE_TYPE");
        return nullptr;
    }
    const QString assemblyPath = QFileInfo(file->fileName()).absoluteFilePath();
    // 7 is the length of ".qlmasm", so "/a/wood.qlmasm" becomes "/a/wood.xml". The ending is not
    // tested again here; canImport has to have accepted the name.
    const QString descriptionPath = assemblyPath.left(assemblyPath.size() - 7) + QStringLiteral(".xml");
    if (!QFileInfo::exists(descriptionPath)) {
        addError(message, "ERROR_XML_FILE_NOT_FOUND_%1", {descriptionPath});
        return nullptr;
    }
    auto document = std::make_shared<QLMASMDocument>();
    // A larger file leaves assemblyData null, which the check below reports as invalid content; a
    // file of exactly the limit is still read.
    if (file->size() <= MaxAssemblySize)
        document->assemblyData = device->readAll();
    device->close();
    if (document->assemblyData.isNull()) {
        addError(message, "ERROR_INVALID_FILE_CONTENT_%1", {assemblyPath});
        return nullptr;
    }
    QFile descriptionFile(descriptionPath);
    if (!descriptionFile.open(QIODevice::ReadOnly)) {
        addError(message, "ERROR_OPEN_FILE_FAILED_%1", {descriptionPath});
        return nullptr;
    }
    const QByteArray description =
        uint64_t(descriptionFile.size()) > MaxDescriptionSize ? QByteArray() : descriptionFile.readAll();
    descriptionFile.close();
    if (description.isNull()) {
        addError(message, "ERROR_INVALID_FILE_CONTENT_%1", {descriptionPath});
        return nullptr;
    }
    QString error;
    int line = -1, column = -1;
    if (!parseDescription(document->description, description, &error, &line, &column)) {
        addError(message, "ERROR_XML_DOCUMENT_ERROR_%1_%2_%3",
                 {descriptionPath, QString::number(line), QString::number(column)});
        return nullptr;
    }
    // Needs both halves, so it runs after the assembly bytes and the parsed description are in the
    // document.
    if (!matchAssemblyDescription(*document)) {
        addError(message, "ERROR_INVALID_QLMASM");
        return nullptr;
    }
    // Cuts at the first dot, unlike the description path: "wood.v2.qlmasm" is described by
    // "wood.v2.xml" but gets the identifier "wood".
    const QString identifier = QFileInfo(assemblyPath).fileName().section(QLatin1Char('.'), 0, 0);
    std::unique_ptr<QLMData::Content::Package> package(QLMData::Content::createPackage(identifier, QString()));
    QLMASMDocumentReader reader(document, message);
    if (!reader.read(package.get()))
        return nullptr;
    return package.release();
}

} // namespace Zelk::QLMDataControl
