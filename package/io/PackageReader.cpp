#include "package/io/PackageReader.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/messages/Msg.h"
#include "core/xml/XmlValueConvertersURL.h"
#include "core/files/SpecialFile.h"
#include "package/nodes/PackageValidity.h"
#include "package/content/Package.h"
#include "package/io/InterfaceDB.h"
#include "package/io/PackageUrlAttributes.h"
#include "package/io/UnversionedFile.h"
#include "package/io/UpdaterRegistrations.h"
#include "package/io/UpdaterTextRefusal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <new>
#include <string>

namespace Zelk::QLMDataControl {

namespace {

using Core::Msg;
using Core::Version;
using Core::versionToString;
using Package = QLMData::Content::Package;

void addError(const QSharedPointer<Msg>& root, const QString& text)
{
    if (root)
        root->addChild(text, Msg::Error);
}

// The backup path of a file at a version: ".autosave/<base>_<version with _>.<suffix>".
QString backupPath(const QFileInfo& file, const Version& version)
{
    return file.absolutePath() + QStringLiteral("/.autosave/") + file.baseName() + QLatin1Char('_') +
           versionToString(version).replace(QLatin1Char('.'), QLatin1Char('_')) + QLatin1Char('.') + file.suffix();
}

// The copy of a local file taken before it is migrated; empty when none was made.
QString makeBackupCopy(const QUrl& url, const Version& fileVersion, int flags)
{
    if ((flags & PackageReader::NoBackup) || !url.isLocalFile())
        return {};
    const QFileInfo file(url.toLocalFile());
    if (!file.exists())
        return {};
    const QString folder = file.absolutePath() + QStringLiteral("/.autosave");
    QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir())
        return {};
    const QString path = backupPath(file, fileVersion);
    QFile::remove(path);
    QFile::copy(file.absoluteFilePath(), path);
    return path;
}

void convertPackageUrls(const Data::FilePathAttributes& attributes, const QUrl& url,
                        const PackageReader::Converters* converters)
{
    if (url.isLocalFile()) {
        const Core::XmlValueConverterURLRelativeToAbsolute toAbsolute(url.toLocalFile());
        convertUrlAttributes(attributes, &toAbsolute);
    }
    if (converters)
        for (const auto& converter : *converters)
            convertUrlAttributes(attributes, converter.get());
}

struct UpdatePlan
{
    PackageReader::FormatUpdaterList formatUpdaters;
    PackageReader::PackageUpdaterList packageUpdaters;
    bool made = false;
    bool visibleChange = false;
    Version formatVersion;
    Version updaterVersion;
    QString backup; // the copy of the file that the updates change
};

// The package file's device, open for reading; null (with the reasons under root) when it cannot
// be created or opened, or names a pipe or a device.
std::unique_ptr<QIODevice> openPackageDevice(IQuelmDataImporter& importer, const QUrl& url,
                                             const QSharedPointer<Msg>& root)
{
    const QString urlText = url.toString();
    std::unique_ptr<QIODevice> device(importer.createDevice(url));
    if (!device) {
        addError(root, QCoreApplication::translate("Dyx::Core", "Failed to create device for \"%1\"").arg(urlText));
        return {};
    }
    // A named pipe or a device gives its bytes to one open or to none: the open would wait for
    // ever, or the version read take what the package read needs.
    if (const auto* file = qobject_cast<const QFile*>(device.get())) {
        if (const std::optional<std::string> kind =
                Core::specialFileKind(QFile::encodeName(file->fileName()).toStdString())) {
            addError(root, PackageReader::tr("Failed to open \"%1\"").arg(urlText));
            addError(root, PackageReader::tr("It is %1, not a package file").arg(QString::fromStdString(*kind)));
            return {};
        }
    }
    if (!device->open(QIODevice::ReadOnly)) {
        addError(root, PackageReader::tr("Failed to open \"%1\"").arg(urlText));
        addError(root, device->errorString());
        return {};
    }
    return device;
}

// The updater version decides which migrations a package needs (its format version when it has
// none); each field is held to what this program reads, so that neither passes for current: a
// field newer than the latest format is refused, and so is a format version older than the
// oldest one the updaters migrate.
bool checkVersionFields(const PackageReader& reader, const QSharedPointer<IQuelmDataImporter>& importer, const QUrl& url,
                        const Version& formatVersion, const Version& updaterVersion, const QSharedPointer<Msg>& root)
{
    const auto installed = reader.latestUpdater(importer);
    const Version latest = installed ? installed->version() : updaterRecords().back().version();
    for (const Version& version : {formatVersion, updaterVersion})
        if (!version.isNull() && version > latest) {
            addError(root, Core::Log::ownLines(PackageReader::tr("Application is too old to open URL\nURL : \"%1\"\n"
                                                                 "Current application manages format version \"%2\" "
                                                                 "instead of \"%3\""))
                               .arg(url.toString(), versionToString(latest), versionToString(version)));
            return false;
        }
    if (const Version oldest = updaterRecords().front().minimumVersion; !formatVersion.isNull() && formatVersion < oldest) {
        addError(root, PackageReader::tr("Cannot open package: its formatVersion \"%1\" is older than \"%2\", the oldest "
                                         "format this application reads")
                           .arg(versionToString(formatVersion), versionToString(oldest)));
        return false;
    }
    return true;
}

// The updaters a file of fileVersion needs, confirmed by the user where they are not automatic,
// and the backup copy of the file they change; false (with the reason under root) when the
// package cannot or may not be updated.
bool planUpdates(const PackageReader& reader, const QSharedPointer<IQuelmDataImporter>& importer, const QUrl& url,
                 const Version& fileVersion,
                 const PackageReader::ConfirmUpdates& confirmUpdates, int flags, const QSharedPointer<Msg>& root,
                 UpdatePlan& plan)
{
    plan.formatUpdaters = reader.selectFormatUpdaters(importer, fileVersion);
    plan.packageUpdaters = reader.selectPackageUpdaters(fileVersion);
    if (plan.formatUpdaters.isEmpty() && plan.packageUpdaters.isEmpty()) {
        const auto latest = reader.latestUpdater(importer);
        // Without the updater library nothing migrates: an older file is refused, not read as current.
        if (!latest && !fileVersion.isNull() && fileVersion < updaterRecords().back().version()) {
            addError(root, PackageReader::tr("Cannot open package: format version \"%1\" needs updaters, and none "
                                             "is installed")
                               .arg(versionToString(fileVersion)));
            return false;
        }
    } else {
        PackageReader::UpdaterList combined;
        for (const auto& updater : plan.formatUpdaters)
            combined.append(updater);
        for (const auto& updater : plan.packageUpdaters)
            combined.append(updater);
        std::sort(combined.begin(), combined.end(), &PackageReader::compareUpdaterVersions);
        plan.made = true;
        plan.visibleChange = PackageReader::hasVisibleChange(combined);
        for (auto it = combined.crbegin(); it != combined.crend(); ++it) {
            if (!(*it)->formatVersion().isNull()) {
                plan.formatVersion = (*it)->formatVersion();
                break;
            }
        }
        plan.updaterVersion = combined.last()->version();
        if (combined.first()->minimumVersion() > fileVersion) {
            addError(root, PackageReader::tr("Cannot open package: the format is too old, and is not supported anymore"));
            return false;
        }
        if (confirmUpdates) {
            PackageReader::UpdaterList toConfirm;
            for (const auto& updater : combined)
                if (!(updater->options() & Core::Extensions::IUpdater::Automatic))
                    toConfirm.append(updater);
            if (!toConfirm.isEmpty() && !confirmUpdates(toConfirm, url, fileVersion)) {
                addError(root, PackageReader::tr("Update process stopped by user"));
                return false;
            }
        }
        plan.backup = makeBackupCopy(url, fileVersion, flags);
    }
    return true;
}

// The package read from device, through the format updaters first when there are any.
std::unique_ptr<Package> importPackage(const PackageReader& reader, IQuelmDataImporter& importer,
                                       std::unique_ptr<QIODevice> device, const QUrl& url, const UpdatePlan& plan,
                                       const QSharedPointer<Msg>& root, Core::ProgressCB* progress,
                                       ImportFindings& findings)
{
    // Importers and updaters name the file in their messages by the device's object name: the
    // device may be a buffer of the text to update.
    const QString file = url.isLocalFile() ? url.toLocalFile() : url.toString();
    QByteArray text;
    if (!plan.formatUpdaters.isEmpty()) {
        text = device->readAll();
        device->close();
        // Text past the bounds is refused as a read of the current format refuses it, before
        // an updater parses it: the line names the file and the bound.
        if (const std::optional<TextRefusal> refusal = updaterTextRefusal(text)) {
            addError(root, QCoreApplication::translate("Dyx::Core::QLMImporter",
                                                       "Xml read error in \"%1\" at line %2, column %3: %4")
                               .arg(file)
                               .arg(refusal->line)
                               .arg(refusal->column)
                               .arg(refusal->reason));
            findings.refusalNamed = true;
            return {};
        }
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(text);
        if (!buffer->open(QIODevice::ReadWrite))
            return {};
        device = std::move(buffer);
        device->setObjectName(file);
        // A failed updater names the file and its failure on one line.
        if (!reader.applyFormatUpdaters(plan.formatUpdaters, device.get(), root, progress)) {
            findings.refusalNamed = true;
            return {};
        }
    }
    device->setObjectName(file);
    // Package updaters change the tree before it is walked: what the import finds of it is
    // then only whether its refusal is named.
    ImportFindings beforeUpdates;
    ImportFindings& found = plan.packageUpdaters.isEmpty() ? findings : beforeUpdates;
    std::unique_ptr<Data::BaseObject> object(importer.importWithFindings(device.get(), root, progress, found));
    findings.refusalNamed = found.refusalNamed;
    device->close();
    device.reset();
    text.clear();
    if (!object) {
        if (!findings.refusalNamed)
            addError(root, PackageReader::tr("Failed to create package"));
        return {};
    }
    std::unique_ptr<Package> package(dynamic_cast<Package*>(object.get()));
    if (!package) {
        addError(root, PackageReader::tr("Wrong root object type"));
        return {};
    }
    object.release();
    return package;
}

std::unique_ptr<Package> readPackage(const PackageReader& reader, const QUrl& url, const QSharedPointer<Msg>& root,
                                     Core::ProgressCB* progress, const PackageReader::ConfirmUpdates& confirmUpdates,
                                     const PackageReader::Converters* converters, bool* updated, int flags,
                                     bool& causeNamed)
{
    const QString urlText = url.toString();
    const QSharedPointer<IQuelmDataImporter> importer = reader.findImporter(url);
    if (!importer) {
        // The importers choose by the file's name: the line names the kinds they take.
        addError(root, PackageReader::tr("'%1' is not a package file: packages are '.qlm' files, '.qlmar' archives and "
                                         "'.qlmasm' compiled graphs")
                           .arg(url.path(QUrl::FullyDecoded)));
        causeNamed = true;
        return {};
    }
    std::unique_ptr<QIODevice> device = openPackageDevice(*importer, url, root);
    if (!device)
        return {};
    Version formatVersion;
    if (!reader.readFormatVersion(importer, device.get(), formatVersion, root)) {
        addError(root, unversionedFileLine(url.path(QUrl::FullyDecoded), device.get()));
        causeNamed = true;
        return {};
    }
    Version fileVersion;
    if (!reader.readUpdaterVersion(importer, device.get(), fileVersion, root))
        fileVersion = formatVersion;
    // Each refusal of the versions, of the updates and of the features is one line naming it.
    if (!checkVersionFields(reader, importer, url, formatVersion, fileVersion, root)) {
        causeNamed = true;
        return {};
    }

    UpdatePlan plan;
    if (!planUpdates(reader, importer, url, fileVersion, confirmUpdates, flags, root, plan)) {
        causeNamed = true;
        return {};
    }

    // Without package updaters the tree converted and judged is the tree read: the import
    // collects its file paths and the graphs are judged as they are made, sparing two walks
    // over millions of objects. An updater may change the tree first; then the walks take the
    // tree it leaves.
    ImportFindings findings;
    bool itemsValid = true;
    findings.itemMade = [&itemsValid](const Data::ContainerListBase& list, Data::BaseObject& item) {
        if (itemsValid)
            itemsValid = isContentItemValid(list, item);
    };
    std::unique_ptr<Package> package =
        importPackage(reader, *importer, std::move(device), url, plan, root, progress, findings);
    if (!package) {
        causeNamed = findings.refusalNamed;
        return {};
    }

    if (!reader.applyPackageUpdaters(IPackageUpdater::BeforeUrlConversion, plan.packageUpdaters, package.get(), urlText,
                                     root, progress)) {
        addError(root, PackageReader::tr("Failed to update package"));
        return {};
    }
    if (!plan.packageUpdaters.isEmpty())
        Data::collectFilePathAttributes(package.get(), findings.filePaths);
    convertPackageUrls(findings.filePaths, url, converters);
    if (!reader.applyPackageUpdaters(IPackageUpdater::AfterUrlConversion, plan.packageUpdaters, package.get(), urlText,
                                     root, progress)) {
        addError(root, PackageReader::tr("Failed to update package"));
        return {};
    }
    const std::optional<PackageReader::FeatureUpdaterList> features = reader.checkFeatures(package.get(), root);
    if (!features) {
        causeNamed = true;
        return {};
    }
    const bool isUpdated = plan.made || !features->isEmpty();
    if (!reader.applyFeatureUpdates(*features, package.get(), root, progress)) {
        addError(root, PackageReader::tr("Failed to update package"));
        return {};
    }
    if (updated)
        *updated = isUpdated;
    if (!plan.backup.isEmpty() && root) {
        const QString path = QFileInfo(plan.backup).absoluteFilePath();
        if (!QFileInfo::exists(path))
            root->addChild(PackageReader::tr("Backup file generation failed \"%1\"").arg(path), Msg::Error);
        else if (plan.visibleChange || !root->children.isEmpty())
            root->addChild(PackageReader::tr("Backup file generation done (\"%1\")").arg(path), Msg::Notice);
    }
    if (plan.made) {
        if (!plan.formatVersion.isNull())
            package->formatVersion.setValueWithoutHistory(versionToString(plan.formatVersion).toStdString());
        if (!plan.updaterVersion.isNull())
            package->updaterVersion.setValueWithoutHistory(versionToString(plan.updaterVersion).toStdString());
    }
    if (const std::optional<QString> clash = identifierClash(*package)) {
        addError(root, *clash);
        causeNamed = true;
        return {};
    }
    // Feature updates change the tree too.
    const bool judgedAsRead = findings.everyItemSeen && features->isEmpty();
    // The read judged every graph; a fault it met is found again, with its graph's path.
    // A fault the read met stays one even where the walk cannot name it again.
    if (const std::optional<QString> fault = judgedAsRead && itemsValid ? std::nullopt : packageFault(*package);
        fault || (judgedAsRead && !itemsValid)) {
        addError(root, fault.value_or(PackageReader::tr("Invalid package")));
        causeNamed = fault.has_value();
        return {};
    }
    return package;
}

} // namespace

PackageReader::PackageReader()
{
    ensureInterfaceDB();
}

std::unique_ptr<PackageReader> PackageReader::create()
{
    return std::make_unique<PackageReader>();
}

QString PackageReader::tr(const char* sourceText, const char* disambiguation, int n)
{
    return QCoreApplication::translate("PackageReader", sourceText, disambiguation, n);
}

std::unique_ptr<Package> PackageReader::read(const QUrl& url, const QSharedPointer<Msg>& rootMessage,
                                             Core::ProgressCB* progress, const ConfirmUpdates& confirmUpdates,
                                             const Converters* converters, bool* updated, int flags,
                                             bool* causeNamed) const
{
    if (updated)
        *updated = false;
    bool named = false;
    if (causeNamed)
        *causeNamed = false;
    try {
        std::unique_ptr<Package> package =
            readPackage(*this, url, rootMessage, progress, confirmUpdates, converters, updated, flags, named);
        if (causeNamed)
            *causeNamed = named;
        return package;
    } catch (const std::bad_alloc&) {
        addError(rootMessage, outOfMemoryLine(url.isLocalFile() ? url.toLocalFile() : url.toString()));
    } catch (const std::exception& error) {
        addError(rootMessage, QString::fromUtf8(error.what()));
    } catch (...) {
        addError(rootMessage, QCoreApplication::translate("Dyx::Core", "Unknown exception"));
    }
    return {};
}

QString PackageReader::outOfMemoryLine(const QString& file)
{
    return tr("Out of memory while reading \"%1\"").arg(file);
}

QSharedPointer<IQuelmDataImporter> PackageReader::findImporter(const QUrl& url) const
{
    QSharedPointer<IQuelmDataImporter> chosen;
    for (const auto& importer : Core::ComponentsTable::getAll<IQuelmDataImporter>()) {
        if (!importer->isCompatible(readerVersion()) || importer->getVersion() > readerVersion() ||
            !importer->canImport(url))
            continue;
        if (!chosen || importer->getVersion() > chosen->getVersion())
            chosen = importer;
    }
    return chosen;
}

PackageReader::UpdaterList PackageReader::selectUpdaters(const QSharedPointer<IQuelmDataImporter>& importer,
                                                         Version from) const
{
    UpdaterList result;
    if (!importer)
        return result;
    for (const auto& updater : Core::ComponentsTable::getAll<Core::Extensions::IUpdater>())
        if (updater->version() > from && updater->version() <= readerVersion())
            result.append(updater);
    std::sort(result.begin(), result.end(), &compareUpdaterVersions);
    return result;
}

QSharedPointer<Core::Extensions::IUpdater> PackageReader::latestUpdater(
    const QSharedPointer<IQuelmDataImporter>& importer) const
{
    const UpdaterList updaters = selectUpdaters(importer, Version());
    return updaters.isEmpty() ? nullptr : updaters.last();
}

QSharedPointer<Core::Extensions::IUpdater> PackageReader::latestUpdater(const QUrl& url) const
{
    return latestUpdater(findImporter(url));
}

Version PackageReader::latestFormatVersion(const QSharedPointer<IQuelmDataImporter>& importer) const
{
    const UpdaterList updaters = selectUpdaters(importer, Version());
    for (auto it = updaters.crbegin(); it != updaters.crend(); ++it)
        if (!(*it)->formatVersion().isNull())
            return (*it)->formatVersion();
    return {};
}

Version PackageReader::latestFormatVersion(const QUrl& url) const
{
    return latestFormatVersion(findImporter(url));
}

bool PackageReader::hasVisibleChange(const UpdaterList& updaters)
{
    return std::any_of(updaters.begin(), updaters.end(),
                       [](const auto& updater) { return !(updater->options() & Core::Extensions::IUpdater::Silent); });
}

} // namespace Zelk::QLMDataControl
