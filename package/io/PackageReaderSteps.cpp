// The version, updater and feature steps of PackageReader.

#include "package/io/PackageReader.h"

#include "core/components/ComponentsTable.h"
#include "core/messages/Msg.h"
#include "package/content/Package.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>

namespace Zelk::QLMDataControl {

namespace {

using Core::Msg;
using Core::Version;
using Core::Extensions::IDataFormatVersionReader;
using Core::Extensions::IDataVersionReader;
using Core::Extensions::IUpdater;
using Core::Extensions::IUpdaterVersionReader;

// Bytes asked for per read in readVersionTag. A window joins two neighbouring chunks, so with full
// reads an ASCII tag spanning up to 151 bytes through its closing quote is whole in some window; a
// longer span can be missed.
constexpr qint64 VersionChunk = 150;

// Run between steps because the next reader of the device starts from position 0. With a null
// message the failure shows only in the result.
bool rewind(QIODevice* device, const QSharedPointer<Msg>& message)
{
    if (device->seek(0))
        return true;
    if (message)
        message->addChild(QCoreApplication::translate("Dyx::Core", "Failed to reset device read position"), Msg::Error);
    return false;
}

// Tries the registered readers that accept the importer, lowest getVersion() first, until one
// finds a version. A false result means either that none found one or that the device could not be
// rewound; in the second case version may already have been written.
template <class Reader>
bool runVersionReaders(const QSharedPointer<IQuelmDataImporter>& importer, QIODevice* device, Version& version,
                       const QSharedPointer<Msg>& message)
{
    QList<QSharedPointer<Reader>> readers;
    for (const auto& reader : Core::ComponentsTable::getAll<Reader>())
        if (reader->accepts(importer.data()))
            readers.append(reader);
    // Stable, so readers of equal version keep the order in which the component table lists them.
    std::stable_sort(readers.begin(), readers.end(),
                     [](const auto& a, const auto& b) { return a->getVersion() < b->getVersion(); });
    for (const auto& reader : readers) {
        const bool found = reader->readVersion(device, version);
        // Rewound before the result is looked at: a reader may stop anywhere, and whoever reads
        // next, after a hit as well as a miss, needs the start of the text.
        if (!rewind(device, message))
            return false;
        if (found)
            return true;
    }
    return false;
}

template <class Updater, class Accept>
QList<QSharedPointer<Updater>> selectByVersion(Version fileVersion, Accept accept)
{
    QList<QSharedPointer<Updater>> result;
    if (fileVersion.isNull())
        return result;
    for (const auto& updater : Core::ComponentsTable::getAll<Updater>())
        if (accept(*updater) && updater->version() > fileVersion && updater->version() <= PackageReader::readerVersion())
            result.append(updater);
    // Ascending, since a later migration builds on the result of the earlier ones. This sort is
    // not stable: updaters of equal version get no defined order, so two that depend on each other
    // need different versions.
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a->version() < b->version(); });
    return result;
}

// Besides being shown, this text is the key by which applyPackageUpdaters finds an updater's node
// from the earlier pass.
QString updaterTitle(const IUpdater& updater)
{
    return Core::versionToString(updater.version()) + QStringLiteral(" : ") + updater.name();
}

// The texts of the error lines below the message, taken out of it, each on one line.
void takeErrors(Msg& message, QStringList& texts)
{
    // No increment in the loop header: erase already returns the next child, and advancing again
    // would skip one.
    for (auto child = message.children.begin(); child != message.children.end();) {
        // Only the text of the error itself is kept; lines nested under it leave the tree with it
        // and are not visited.
        if ((*child)->type >= Msg::Error) {
            texts << (*child)->text.simplified();
            child = message.children.erase(child);
            continue;
        }
        takeErrors(**child, texts);
        ++child;
    }
}

} // namespace

// The interface type alone decides which readers run: it and IUpdaterVersionReader add no methods
// to their base and exist to be told apart in the component table.
bool PackageReader::readFormatVersion(const QSharedPointer<IQuelmDataImporter>& importer, QIODevice* device,
                                      Version& version, const QSharedPointer<Msg>& message) const
{
    return runVersionReaders<IDataFormatVersionReader>(importer, device, version, message);
}

bool PackageReader::readUpdaterVersion(const QSharedPointer<IQuelmDataImporter>& importer, QIODevice* device,
                                       Version& version, const QSharedPointer<Msg>& message) const
{
    return runVersionReaders<IUpdaterVersionReader>(importer, device, version, message);
}

// Scans from the device's current position and leaves the device wherever the scan ends, so the
// caller positions it before and after. Only version.numbers is written, and only when the result
// is true.
bool PackageReader::readVersionTag(QIODevice* device, const char* tag, Version& version)
{
    if (device->atEnd())
        return false;
    const QLatin1String tagText(tag);
    QString previous;
    // Counts the bytes asked for, not those received; the last chunk may reach past
    // VersionScanBytes by less than one chunk.
    for (qint64 scanned = 0; scanned < VersionScanBytes; scanned += VersionChunk) {
        const QByteArray chunk = device->read(VersionChunk);
        if (chunk.isEmpty())
            return false;
        // A multi-byte character cut at the chunk's edge decodes to replacement characters, which
        // leaves an ASCII tag and its digits intact.
        const QString decoded = QString::fromUtf8(chunk);
        // Two chunks at a time, so a tag cut by a chunk boundary is still found.
        const QString window = previous + decoded;
        const qsizetype at = window.indexOf(tagText);
        if (at >= 0) {
            // XML quotes an attribute's value in either kind of quote, closed by the same kind.
            static const QRegularExpression quote(QStringLiteral("[\"']"));
            const qsizetype open = window.indexOf(quote, at);
            const qsizetype close = open >= 0 ? window.indexOf(window[open], open + 1) : -1;
            // Without a closing quote the value may be cut by the window's end, so the search goes
            // on with the next chunk added.
            if (close >= 0) {
                const std::optional<Core::VersionNumbers> parsed =
                    Core::parseVersionNumbers(window.mid(open + 1, close - open - 1));
                if (parsed)
                    version.numbers = parsed->numbers;
                // The first complete value decides: when it does not parse, no later tag is tried.
                return parsed.has_value();
            }
        }
        previous = decoded;
        if (device->atEnd())
            return false;
    }
    return false;
}

PackageReader::FormatUpdaterList PackageReader::selectFormatUpdaters(const QSharedPointer<IQuelmDataImporter>& importer,
                                                                     Version fileVersion) const
{
    return selectByVersion<Core::Extensions::IDataFormatUpdater>(
        fileVersion, [&](const Core::Extensions::IDataFormatUpdater& updater) { return updater.accepts(importer.data()); });
}

// Package updaters work on the imported object rather than on a text, so no importer narrows the
// choice and only the version range counts.
PackageReader::PackageUpdaterList PackageReader::selectPackageUpdaters(Version fileVersion) const
{
    return selectByVersion<IPackageUpdater>(fileVersion, [](const IPackageUpdater&) { return true; });
}

bool PackageReader::compareUpdaterVersions(const QSharedPointer<IUpdater>& a, const QSharedPointer<IUpdater>& b)
{
    return a->version() < b->version();
}

// Runs the updaters in list order, each on the result of the one before, so the list must come
// sorted by version. For document updaters A and B, a text updater C and a document updater D, A
// parses, B reuses the document, it is written before C runs, and D parses again. The first
// failure stops the chain, and the device may by then hold the text of earlier updaters.
bool PackageReader::applyFormatUpdaters(const FormatUpdaterList& updaters, QIODevice* device,
                                        const QSharedPointer<Msg>& message, Core::ProgressCB* progress) const
{
    // Updaters of the parsed text share one document; it is written back only when one of
    // them changed it, before an updater that reads the text itself and at the end.
    std::optional<QDomDocument> document;
    // The last updater that changed the document; it does the writing for all that shared it. Null
    // means there is nothing to write.
    const Core::Extensions::IDocumentFormatUpdater* changedBy = nullptr;
    // The same updater seen as an IUpdater, because IDocumentFormatUpdater has no name() for an
    // error line.
    const IUpdater* changedUpdater = nullptr;
    QSharedPointer<Msg> changedNode;
    // A failed updater ends the read on one line naming the file (the device's name), the
    // updater and the reasons it gave, taken out from under its heading.
    const auto fail = [&](const IUpdater& updater, const QSharedPointer<Msg>& node) {
        QStringList reasons;
        if (node)
            takeErrors(*node, reasons);
        const QString name = updater.name();
        if (message)
            message->addChild(
                reasons.isEmpty()
                    ? tr("Cannot update \"%1\": the format updater \"%2\" failed").arg(device->objectName(), name)
                    : tr("Cannot update \"%1\" with the format updater \"%2\": %3")
                          .arg(device->objectName(), name, reasons.join(QStringLiteral("; "))),
                Msg::Error);
        return false;
    };
    // A document parsed and left unchanged still read the device to its end: the next reader
    // of the text starts again from its start.
    const auto writeBack = [&] {
        const auto* writer = changedBy;
        changedBy = nullptr;
        // Three cases: a changed document is written and the device rewound, one only parsed needs
        // just the rewind, and with no document the device was not touched.
        const bool written = writer ? writer->writeDocument(device, *document, changedNode) && rewind(device, message)
                                    : !document || rewind(device, message);
        // The text updater that follows may change the device, which would leave this document
        // stale; the next document updater has to parse afresh.
        document.reset();
        if (!written)
            fail(*changedUpdater, changedNode);
        return written;
    };
    for (const auto& updater : updaters) {
        // A silent updater gets no heading, but what it says of a failure still goes into the line.
        QSharedPointer<Msg> node;
        if (message)
            node = updater->options() & IUpdater::Silent
                       ? QSharedPointer<Msg>::create(updaterTitle(*updater), Msg::Info)
                       : message->addChild(updaterTitle(*updater), Msg::Info);
        using Core::Extensions::IDocumentFormatUpdater;
        // A cast across the hierarchy: the two interfaces are unrelated, and an updater of the
        // parsed text implements both.
        if (const auto* documentUpdater = dynamic_cast<const IDocumentFormatUpdater*>(updater.get())) {
            bool changed = false;
            if (!documentUpdater->updateDocument(device, document, changed, node, progress))
                return fail(*updater, node);
            // When this updater changed nothing, the earlier changedBy stays, since that updater's
            // change still waits to be written.
            if (changed) {
                changedBy = documentUpdater;
                changedUpdater = updater.get();
                changedNode = node;
            }
            continue;
        }
        // The updater below reads the device itself and would miss changes held only in the
        // document.
        if (!writeBack())
            return false;
        if (!updater->update(device, node, progress))
            return fail(*updater, node);
        if (!rewind(device, message))
            return false;
    }
    return writeBack();
}

// Meant to be called once per stage with the same list; each updater is called both times and
// decides by the stage whether to act.
bool PackageReader::applyPackageUpdaters(IPackageUpdater::Stage stage, const PackageUpdaterList& updaters,
                                         QLMData::Content::Package* package, const QString& url,
                                         const QSharedPointer<Msg>& message, Core::ProgressCB* progress) const
{
    for (const auto& updater : updaters) {
        const QString title = updaterTitle(*updater);
        QSharedPointer<Msg> node;
        // Unlike in applyFormatUpdaters, a silent updater gets a null node here, so nothing it
        // reports is kept.
        if (message && !(updater->options() & IUpdater::Silent))
            node = QSharedPointer<Msg>::create(title, Msg::Info);
        const bool ok = updater->update(stage, package, url, node, progress);
        // Attached before ok is tested, so the reasons of a failed updater still reach the
        // message. The second pass finds the first one's node by its title and adds its lines
        // there.
        if (node) {
            // Both passes share one node per updater.
            auto existing = std::find_if(message->children.begin(), message->children.end(),
                                         [&](const QSharedPointer<Msg>& child) { return child->text == title; });
            if (existing != message->children.end())
                (*existing)->children.append(node->children);
            else
                message->children.append(node);
        }
        if (!ok)
            return false;
    }
    return true;
}

bool PackageReader::applyFeatureUpdates(const FeatureUpdaterList& updates, QLMData::Content::Package* package,
                                        const QSharedPointer<Msg>& message, Core::ProgressCB* progress) const
{
    for (const auto& updater : updates) {
        QSharedPointer<Msg> node;
        if (message)
            node = QSharedPointer<Msg>::create(updater->name(), Msg::Info);
        const bool ok = updater->update(package, node, progress);
        if (message)
            message->children.append(node);
        if (!ok)
            return false;
    }
    return true;
}

// Matches each declared feature with the first updater that claims it. No value means the package
// must be refused; an empty list means it can be opened with nothing to update.
std::optional<PackageReader::FeatureUpdaterList> PackageReader::checkFeatures(QLMData::Content::Package* package,
                                                                              const QSharedPointer<Msg>& rootMessage) const
{
    const QList<QSharedPointer<IFeatureUpdater>> updaters = Core::ComponentsTable::getAll<IFeatureUpdater>();
    FeatureUpdaterList queue;
    for (const Data::BaseObject* item : package->featureVersions) {
        // Unchecked cast: featureVersions must hold nothing but Option objects.
        const auto* option = static_cast<const QLMData::Content::Option*>(item);
        int answer = IFeatureUpdater::NotMine;
        QSharedPointer<IFeatureUpdater> handler;
        for (const auto& updater : updaters) {
            answer = updater->checkFeature(*option);
            // An answer outside these three values counts as NotMine, and the next updater is
            // asked.
            if (answer == IFeatureUpdater::Unsupported || answer == IFeatureUpdater::Supported ||
                answer == IFeatureUpdater::NeedsUpdate) {
                handler = updater;
                break;
            }
        }
        if (!handler) {
            if (rootMessage)
                rootMessage->addChild(
                    tr("Cannot open package: the feature '%1' is not supported by this application")
                        .arg(QString::fromStdString(option->name.value())),
                    Msg::Error);
            return std::nullopt;
        }
        if (answer == IFeatureUpdater::Unsupported) {
            if (rootMessage)
                rootMessage->addChild(
                    tr("Cannot open package: the version '%1' of feature '%2' is not supported by this application")
                        .arg(QString::fromStdString(option->value.value()), handler->name()),
                    Msg::Error);
            return std::nullopt;
        }
        // One updater may claim several features but is queued once, as its update handles the
        // whole package: two features answered NeedsUpdate by the same handler give one entry.
        if (answer == IFeatureUpdater::NeedsUpdate && !queue.contains(handler))
            queue.append(handler);
    }
    return queue;
}

} // namespace Zelk::QLMDataControl
