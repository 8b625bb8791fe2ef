#pragma once
// One open package (id, file, file watcher) and the table of all entries with its indexes.

#include "data/object/SecuredObject.h"
#include "package/content/Package.h"

#include <QList>
#include <QObject>
#include <QString>

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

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
    void setWatchFileContent(bool enable);

    boost::signals2::signal<void(bool)> isWritableChangedSignal;
    boost::signals2::signal<void()> fileContentChangedSignal;

signals:
    void fileChangedSignal();

private:
    // Through the table only, which indexes entries by path and package.
    friend class PackageEntryTable;
    void setFilePath(const QString& filePath);
    void setPackage(const PackageBox& package);

    void onIsWritableChanged(bool writable);
    void onFileContentChanged();

    int id;
    PackageBox packageBox;
    Core::FileStatusWatcher* fileStatusWatcher;
    mutable QString canonicalFilePath;
};

// The entries of all open packages, in insertion order. Lookups answer what a scan from the
// front would, through indexes by id, package, path text and canonical path.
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
    // An entry with the keys it is indexed under: its package may be gone and its path
    // changed since, and it leaves the indexes by these keys.
    struct Row
    {
        std::unique_ptr<PackageEntry> entry;
        std::uint64_t order = 0;
        const QLMData::Content::Package* package = nullptr;
        QString filePath;
        QString canonicalFilePath;
    };
    // Rows in insertion order.
    using Rows = std::map<std::uint64_t, Row*>;
    template <class Key>
    class Index
    {
    public:
        void add(const Key& key, Row* row) { rows[key].emplace(row->order, row); }
        void remove(const Key& key, const Row* row);
        // Null when no row has the key.
        const Rows* find(const Key& key) const;

    private:
        std::unordered_map<Key, Rows> rows;
    };

    Row* findByPackage(const QLMData::Content::Package* package) const;
    // Null for 0, as for getEntryById.
    Row* findById(int id) const;
    // Indexes the row under its entry's path, or unindexes it.
    void indexFilePath(Row* row);
    void unindexFilePath(Row* row);
    // Moves the rows whose file has appeared since into the canonical index.
    void resolveCanonicalFilePaths() const;

    std::map<std::uint64_t, std::unique_ptr<Row>> rows;
    std::uint64_t nextOrder = 0;
    Index<int> byId;
    // Rows of live packages; a row whose package is gone stays under its old address until
    // it is removed or given a package, and a lookup skips it.
    Index<const QLMData::Content::Package*> byPackage;
    // Rows with a non-empty path; by canonical path once it is known, else among the
    // unresolved, whose file did not exist and is asked for again at each lookup by path.
    Index<QString> byFilePath;
    mutable Index<QString> byCanonicalFilePath;
    mutable Rows unresolved;
};

// The table that hangs on the packages-list root, attached on first request.
PackageEntryTable& getPackageEntryTable(Data::BaseObject& rootObject);
PackageEntryTable& getPackageEntryTable(const Data::DataPointerBox<QLMData::Content::PackagesList>& rootBox);
// The table two levels above the package; null when the package hangs in no list.
PackageEntryTable* getPackageEntryTableOfPackage(const PackageEntryTable::PackageBox& packageBox);

} // namespace Zelk::QLMDataControl
