#pragma once

#include "data/object/SecuredObject.h"
#include "package/content/Package.h"

#include <QList>
#include <QObject>
#include <QString>

#include <boost/signals2/signal.hpp>

#include <list>
#include <memory>

namespace Zelk::Core {
class FileStatusWatcher;
}
namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl {

// One open package: its id (the number package URLs and other packages' dependency
// records name it by), its file and a watcher of that file. The path lives in the watcher.
class PackageEntry : public QObject
{
    Q_OBJECT

public:
    using PackageBox = Data::DataPointerBox<QLMData::Content::Package>;

    PackageEntry(const PackageBox& packageBox, const QString& filePath, int id);
    ~PackageEntry() override;

    int getId() const { return id; }
    const QString& getFilePath() const;
    // The file's canonical path, asked of the system once when the path is set (and again
    // while the file does not exist); empty without a file.
    const QString& getCanonicalFilePath() const;
    const PackageBox& getPackage() const { return packageBox; }
    bool isWritable() const;
    void setFilePath(const QString& filePath);
    void setPackage(const PackageBox& package);
    void setWatchFileContent(bool enable);

    boost::signals2::signal<void(bool)> isWritableChangedSignal;
    boost::signals2::signal<void()> fileContentChangedSignal;

signals:
    void fileChangedSignal();

private:
    void onIsWritableChanged(bool writable);
    void onFileContentChanged();

    int id;
    PackageBox packageBox;
    Core::FileStatusWatcher* fileStatusWatcher;
    mutable QString canonicalFilePath;
};

// The entries of all open packages, in insertion order. Lookups scan from the front.
class PackageEntryTable
{
public:
    using PackageBox = PackageEntry::PackageBox;

    PackageEntryTable() = default;
    PackageEntryTable(const PackageEntryTable&) = delete;
    PackageEntryTable& operator=(const PackageEntryTable&) = delete;

    // False when an entry already has the id, the same path text or the same package.
    bool addEntry(int id, const QString& filePath, const PackageBox& packageBox);
    PackageEntry* getEntryByPackage(const PackageBox& packageBox) const;
    // The first entry with a non-empty path naming the same file: the same text, or the same
    // canonical path (each entry's computed once, so a lookup costs one canonicalisation).
    PackageEntry* getEntryByFilePath(const QString& filePath) const;
    // Null for 0.
    PackageEntry* getEntryById(int id) const;
    void removeEntry(const PackageBox& packageBox);
    bool setEntryFilePath(const PackageBox& packageBox, const QString& filePath);
    bool setEntryPackage(int id, const PackageBox& packageBox);
    QList<PackageEntry*> getEntries() const;

private:
    std::list<std::unique_ptr<PackageEntry>> entries;
};

// The table that hangs on the packages-list root, attached on first request.
PackageEntryTable& getPackageEntryTable(Data::BaseObject& rootObject);
PackageEntryTable& getPackageEntryTable(const Data::DataPointerBox<QLMData::Content::PackagesList>& rootBox);
// The table two levels above the package; null when the package hangs in no list.
PackageEntryTable* getPackageEntryTableOfPackage(const PackageEntryTable::PackageBox& packageBox);

} // namespace Zelk::QLMDataControl
