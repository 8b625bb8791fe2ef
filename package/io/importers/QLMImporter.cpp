/*
 * Reads a package file through XmlDataReader and accepts it only when the read succeeds and no
 * element was passed over, since such an element would be missing from the package. Both import
 * entry points share read(), the plain one passing no findings. Failures, exceptions included,
 * come back as null. File paths gathered during the read reach the findings only once the package
 * is accepted.
 */
#include "package/io/importers/QLMImporter.h"

#include "package/io/importers/ElementPlace.h"
#include "package/io/importers/SkippedElementLine.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/messages/Msg.h"
#include "data/xml/DataFactory.h"
#include "data/xml/XmlDataReader.h"
#include "package/content/Package.h"
#include "package/io/PackageCounts.h"
#include "package/io/PackageReader.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <new>
#include <memory>

namespace Zelk::QLMDataControl {

namespace {
const Core::Log::ChannelLogger s_qlmLog("QLMDataControl/QLMImporter");
}

bool QLMImporter::canImport(const QUrl& url) const
{
    // A name such as "wood.qlm.zelkautosave" does not end in ".qlm", so the autosave copy needs a
    // test of its own.
    return urlEndsWith(url, QStringLiteral(".qlm")) ||
           urlEndsWith(url, QStringLiteral(".qlm.zelkautosave"), Qt::CaseSensitive);
}

Data::BaseObject* QLMImporter::importData(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                          Core::ProgressCB* progress) const
{
    return read(device, message, progress, nullptr);
}

Data::BaseObject* QLMImporter::importWithFindings(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                                  Core::ProgressCB* progress, ImportFindings& findings) const
{
    return read(device, message, progress, &findings);
}

bool QLMImporter::nameSkippedElements(const Data::XmlDataReader& reader, QIODevice& device,
                                      const QSharedPointer<Core::Msg>& message)
{
    // Without a message to hang the lines on, they go to the log, so the skipped elements are
    // still reported somewhere.
    const auto tell = [&](const QString& text) {
        if (message)
            message->addChild(text, Core::Msg::Error);
        else
            s_qlmLog.warning(text);
    };
    // Each line finds its element's place by reading the document up to it: a package of
    // many strange elements is named by its first few (20,000 took half a minute).
    constexpr qsizetype namedElements = 16;
    const QList<Data::XmlDataReader::SkippedElement>& skipped = reader.skippedElements();
    for (qsizetype i = 0; i < std::min(skipped.size(), namedElements); ++i)
        tell(QCoreApplication::translate("Dyx::Core::QLMImporter", "Xml read error in \"%1\" at line %2, column %3: %4")
                 .arg(device.objectName())
                 .arg(skipped[i].line)
                 .arg(skipped[i].column)
                 .arg(skippedElementLine(skipped[i], device)));
    // With 20 skipped elements, 16 get a line each and this one reports 4 more, from the line of
    // skipped[16], the first left unnamed. With exactly 16 no such line is added.
    if (skipped.size() > namedElements)
        tell(
            QCoreApplication::translate("Dyx::Core::QLMImporter",
                                        "Xml read error in \"%1\": %2 more elements the read passed over, from line %3")
                .arg(device.objectName())
                .arg(skipped.size() - namedElements)
                .arg(skipped[namedElements].line));
    return skipped.isEmpty();
}

Data::BaseObject* QLMImporter::read(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                    Core::ProgressCB* progress, ImportFindings* findings)
{
    // No exception from reading leaves this function: callers learn of a failure through the null
    // result.
    try {
        auto package = std::make_unique<QLMData::Content::Package>();
        const QList<QSharedPointer<Data::DataFactory>> factories = Core::ComponentsTable::getAll<Data::DataFactory>();
        Data::XmlDataReader reader(device, factories);
        reader.setCountVocabulary(QLMData::PackageCounts::vocabulary());
        // Kept apart until the read succeeds: a failed one adds no file path.
        Data::FilePathAttributes found;
        if (findings) {
            // Both hooks are set before read() starts, because they do their work while the items
            // are being read.
            reader.collectFilePaths(&found);
            reader.setItemRead(findings->itemMade);
        }
        // The file is named by the device's objectName(), not by its path, so whoever opens the
        // device has to set that name for the line to identify the file.
        if (const int code = reader.read(package.get(), progress); code != Data::XmlDataReader::Success) {
            // One line: the file, the position and the cause; a value is also named by the
            // graph, node and parameter or operand it stands in.
            QString text = QCoreApplication::translate("Dyx::Core::QLMImporter",
                                                       "Xml read error in \"%1\" at line %2, column %3: %4")
                               .arg(device->objectName())
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber())
                               .arg(reader.errorReason());
            // Finding the place reads the document again from its start, which is why it waits
            // until the main read has ended. On a device that cannot go back the place is empty
            // and the line stands without it.
            if (code == Data::XmlDataReader::BadValue)
                if (const QString place = describeElementPlace(*device, reader.lineNumber(), reader.columnNumber());
                    !place.isEmpty())
                    text += QCoreApplication::translate("Dyx::Core::QLMImporter", ", in %1").arg(place);
            if (message)
                message->addChild(text, Core::Msg::Error);
            else
                s_qlmLog.warning(text);
            if (findings)
                findings->refusalNamed = true;
            return nullptr;
        }
        // The reader can return Success and still have passed elements over, so this second gate
        // stands between a finished read and an accepted package.
        if (!nameSkippedElements(reader, *device, message)) {
            if (findings)
                findings->refusalNamed = true;
            return nullptr;
        }
        if (findings) {
            // Appended, so paths already in the findings stay. everyItemSeen is set here alone,
            // after both gates; a failed read leaves it as it was.
            findings->filePaths.insert(findings->filePaths.end(), found.begin(), found.end());
            findings->everyItemSeen = true;
        }
        return package.release();
    } catch (const std::bad_alloc&) {
        // This counts as a named refusal because the line is built with the device's name. The two
        // handlers below pass on text that is not given that name, so they leave refusalNamed
        // alone.
        if (message)
            message->addChild(PackageReader::outOfMemoryLine(device->objectName()), Core::Msg::Error);
        if (findings)
            findings->refusalNamed = true;
    } catch (const std::exception& error) {
        if (message)
            message->addChild(QString::fromUtf8(error.what()), Core::Msg::Error);
    } catch (...) {
        if (message)
            message->addChild(QCoreApplication::translate("Dyx::Core", "Unknown exception"), Core::Msg::Error);
    }
    // Reached from the handlers only; unwinding has already freed the partly read package.
    return nullptr;
}

} // namespace Zelk::QLMDataControl
