#pragma once
// The one way into package reading: importer, versions, migration, import and validation.

#include "package/io/ReadingExtensions.h"

#include <QList>
#include <QSharedPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Zelk::Core {
class IXmlValueConverter;
}

namespace Zelk::QLMDataControl {

// The one way into package reading: chooses the importer for a URL, reads the file's
// versions, migrates old files through the registered updaters, imports, converts the
// package's file URLs, checks its features and validates it. Every problem becomes a
// child of the caller's message; the first failure ends the read without a package.
class PackageReader
{
public:
    enum Flag : int {
        // Make no backup copy of a migrated file.
        NoBackup = 1,
    };

    using UpdaterList = QList<QSharedPointer<Core::Extensions::IUpdater>>;
    using FormatUpdaterList = QList<QSharedPointer<Core::Extensions::IDataFormatUpdater>>;
    using PackageUpdaterList = QList<QSharedPointer<IPackageUpdater>>;
    using FeatureUpdaterList = QList<QSharedPointer<IFeatureUpdater>>;
    using ConfirmUpdates = std::function<bool(const UpdaterList&, const QUrl&, const Core::Version&)>;
    using Converters = std::vector<std::shared_ptr<Core::IXmlValueConverter>>;

    // Registers the reading extensions on first use in the process.
    PackageReader();
    static std::unique_ptr<PackageReader> create();

    // causeNamed (if given) tells of a package not read whether the one message of the
    // refusal names the cause in full (a file that is no package, a graph's fault), so that
    // a caller adds no line of its own.
    std::unique_ptr<QLMData::Content::Package> read(const QUrl& url, const QSharedPointer<Core::Msg>& rootMessage,
                                                    Core::ProgressCB* progress = nullptr,
                                                    const ConfirmUpdates& confirmUpdates = {},
                                                    const Converters* converters = nullptr, bool* updated = nullptr,
                                                    int flags = 0, bool* causeNamed = nullptr) const;

    // Queries of the registry.
    QSharedPointer<IQuelmDataImporter> findImporter(const QUrl& url) const;
    UpdaterList selectUpdaters(const QSharedPointer<IQuelmDataImporter>& importer, Core::Version from) const;
    QSharedPointer<Core::Extensions::IUpdater> latestUpdater(const QSharedPointer<IQuelmDataImporter>& importer) const;
    QSharedPointer<Core::Extensions::IUpdater> latestUpdater(const QUrl& url) const;
    Core::Version latestFormatVersion(const QSharedPointer<IQuelmDataImporter>& importer) const;
    Core::Version latestFormatVersion(const QUrl& url) const;
    static bool hasVisibleChange(const UpdaterList& updaters);
    static Core::Version readerVersion() { return Core::Version(3, 0, 0, 0); }

    // Versions of a file (the device is open and at 0, and left at 0).
    bool readFormatVersion(const QSharedPointer<IQuelmDataImporter>& importer, QIODevice* device,
                           Core::Version& version, const QSharedPointer<Core::Msg>& message) const;
    bool readUpdaterVersion(const QSharedPointer<IQuelmDataImporter>& importer, QIODevice* device,
                            Core::Version& version, const QSharedPointer<Core::Msg>& message) const;
    // Text search for tag from the current position, 150 bytes at a time, over at most
    // VersionScanBytes: the version tags stand in a package's header, at its first lines, so
    // a file that is no package is refused without being read to its end.
    static bool readVersionTag(QIODevice* device, const char* tag, Core::Version& version);
    static constexpr qint64 VersionScanBytes = qint64(1) << 20;
    // The line of a read that ran out of memory: the package is refused, the run goes on.
    static QString outOfMemoryLine(const QString& file);

    // Updaters.
    FormatUpdaterList selectFormatUpdaters(const QSharedPointer<IQuelmDataImporter>& importer,
                                           Core::Version fileVersion) const;
    PackageUpdaterList selectPackageUpdaters(Core::Version fileVersion) const;
    static bool compareUpdaterVersions(const QSharedPointer<Core::Extensions::IUpdater>& a,
                                       const QSharedPointer<Core::Extensions::IUpdater>& b);
    bool applyFormatUpdaters(const FormatUpdaterList& updaters, QIODevice* device,
                             const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const;
    bool applyPackageUpdaters(IPackageUpdater::Stage stage, const PackageUpdaterList& updaters,
                              QLMData::Content::Package* package, const QString& url,
                              const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const;
    bool applyFeatureUpdates(const FeatureUpdaterList& updates, QLMData::Content::Package* package,
                             const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const;

    // Features: no result refuses the package.
    std::optional<FeatureUpdaterList> checkFeatures(QLMData::Content::Package* package,
                                                    const QSharedPointer<Core::Msg>& rootMessage) const;

    static QString tr(const char* sourceText, const char* disambiguation = nullptr, int n = -1);
};

} // namespace Zelk::QLMDataControl
