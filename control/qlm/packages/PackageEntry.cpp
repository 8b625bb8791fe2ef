/*
 * Records packages under a root object, each entry tying a package to an id and a watched file
 * path. The table owns its rows and reaches them through indexes by id, package, path and
 * canonical path, so a change must update rows and indexes together. A row keeps copies of its
 * package and path keys, since the entry's own values can change before the row is taken out of an
 * index.
 */
#include "control/qlm/packages/PackageEntry.h"

#include "core/watchers/FileStatusWatcher.h"
#include "data/listener/Listener.h"
#include "package/content/Package.h"

#include <QFileInfo>

namespace Zelk::QLMDataControl {

PackageEntry::PackageEntry(const PackageBox& packageBox, const QString& filePath, int id)
    : id(id)
    , packageBox(packageBox)
    , fileStatusWatcher(new Core::FileStatusWatcher(filePath, this))
{
    connect(fileStatusWatcher, &Core::FileStatusWatcher::isWritableChanged, this, &PackageEntry::onIsWritableChanged);
}

PackageEntry::~PackageEntry()
{
    packageBox = nullptr;
}

const QString& PackageEntry::getFilePath() const
{
    return fileStatusWatcher->getFilePath();
}

const QString& PackageEntry::getCanonicalFilePath() const
{
    // An empty result is not final: Qt gives an empty canonical path for a file that does not
    // exist, so each call tries again until the file is there. setFilePath clears the cache, as it
    // belongs to the old path.
    if (canonicalFilePath.isEmpty() && !getFilePath().isEmpty())
        canonicalFilePath = QFileInfo(getFilePath()).canonicalFilePath();
    return canonicalFilePath;
}

bool PackageEntry::isWritable() const
{
    return fileStatusWatcher->isWritable();
}

void PackageEntry::setFilePath(const QString& filePath)
{
    fileStatusWatcher->setFilePath(filePath);
    canonicalFilePath.clear();
}

void PackageEntry::setPackage(const PackageBox& package)
{
    packageBox = package;
}

void PackageEntry::setWatchFileContent(bool enable)
{
    // Disconnecting first keeps at most one connection; enabling twice would otherwise report each
    // content change twice.
    disconnect(fileStatusWatcher, &Core::FileStatusWatcher::fileContentChanged, this,
               &PackageEntry::onFileContentChanged);
    if (enable)
        connect(fileStatusWatcher, &Core::FileStatusWatcher::fileContentChanged, this,
                &PackageEntry::onFileContentChanged);
}

void PackageEntry::onIsWritableChanged(bool writable)
{
    isWritableChangedSignal(writable);
}

void PackageEntry::onFileContentChanged()
{
    fileContentChangedSignal();
    emit fileChangedSignal();
}

template <class Key>
void PackageEntryTable::Index<Key>::remove(const Key& key, const Row* row)
{
    const auto it = rows.find(key);
    if (it == rows.end())
        return;
    it->second.erase(row->order);
    // A key goes with its last row, so find gives null or a non-empty set, which lets callers use
    // begin() without a test.
    if (it->second.empty())
        rows.erase(it);
}

template <class Key>
const PackageEntryTable::Rows* PackageEntryTable::Index<Key>::find(const Key& key) const
{
    const auto it = rows.find(key);
    return it == rows.end() ? nullptr : &it->second;
}

bool PackageEntryTable::addEntry(int id, const QString& filePath, const PackageBox& packageBox)
{
    // Id, path and package must each be new, though an empty path is exempt. A null package counts
    // too: while one entry has no package, a second such entry is refused.
    if (byId.find(id) || (!filePath.isEmpty() && byFilePath.find(filePath)) || findByPackage(packageBox.get()))
        return false;
    auto row = std::make_unique<Row>();
    row->entry = std::make_unique<PackageEntry>(packageBox, filePath, id);
    row->order = nextOrder++;
    // The raw pointer is the index key and is kept apart from the box, so the row can still be
    // taken out of byPackage after the box has emptied.
    row->package = packageBox.get();
    byId.add(id, row.get());
    if (row->package)
        byPackage.add(row->package, row.get());
    indexFilePath(row.get());
    rows.emplace(row->order, std::move(row));
    return true;
}

PackageEntryTable::Row* PackageEntryTable::findByPackage(const QLMData::Content::Package* package) const
{
    if (!package) {
        // Entries whose package is gone: few, and not indexed.
        for (const auto& [order, row] : rows)
            if (!row->entry->getPackage())
                return row.get();
        return nullptr;
    }
    // The index can still hold the address of a package that is gone, so a row counts only if its
    // entry's box points to this package now.
    if (const Rows* found = byPackage.find(package))
        for (const auto& [order, row] : *found)
            if (row->entry->getPackage().get() == package)
                return row;
    return nullptr;
}

PackageEntryTable::Row* PackageEntryTable::findById(int id) const
{
    const Rows* found = id == 0 ? nullptr : byId.find(id);
    return found ? found->begin()->second : nullptr;
}

void PackageEntryTable::indexFilePath(Row* row)
{
    row->filePath = row->entry->getFilePath();
    if (row->filePath.isEmpty())
        return;
    byFilePath.add(row->filePath, row);
    // A path with no canonical form yet waits in unresolved until a lookup retries it.
    row->canonicalFilePath = row->entry->getCanonicalFilePath();
    if (row->canonicalFilePath.isEmpty())
        unresolved.emplace(row->order, row);
    else
        byCanonicalFilePath.add(row->canonicalFilePath, row);
}

void PackageEntryTable::unindexFilePath(Row* row)
{
    if (row->filePath.isEmpty())
        return;
    byFilePath.remove(row->filePath, row);
    if (row->canonicalFilePath.isEmpty())
        unresolved.erase(row->order);
    else
        byCanonicalFilePath.remove(row->canonicalFilePath, row);
}

void PackageEntryTable::resolveCanonicalFilePaths() const
{
    for (auto it = unresolved.begin(); it != unresolved.end();) {
        Row* row = it->second;
        row->canonicalFilePath = row->entry->getCanonicalFilePath();
        if (row->canonicalFilePath.isEmpty()) {
            ++it;
            continue;
        }
        byCanonicalFilePath.add(row->canonicalFilePath, row);
        it = unresolved.erase(it);
    }
}

PackageEntry* PackageEntryTable::getEntryByPackage(const PackageBox& packageBox) const
{
    const Row* row = findByPackage(packageBox.get());
    return row ? row->entry.get() : nullptr;
}

PackageEntry* PackageEntryTable::getEntryByFilePath(const QString& filePath) const
{
    if (filePath.isEmpty())
        return nullptr;
    // Both the path as written and its canonical form are tried, and the lower order number wins:
    // if order 3 matches the text and order 1 the canonical path, order 1 is returned.
    const Row* first = nullptr;
    const auto consider = [&first](const Rows* found) {
        if (found && (!first || found->begin()->first < first->order))
            first = found->begin()->second;
    };
    consider(byFilePath.find(filePath));
    const QString wanted = QFileInfo(filePath).canonicalFilePath();
    if (!wanted.isEmpty()) {
        // Files created since their entry was added become findable here.
        resolveCanonicalFilePaths();
        consider(byCanonicalFilePath.find(wanted));
    }
    return first ? first->entry.get() : nullptr;
}

PackageEntry* PackageEntryTable::getEntryById(int id) const
{
    const Row* row = findById(id);
    return row ? row->entry.get() : nullptr;
}

void PackageEntryTable::removeEntry(const PackageBox& packageBox)
{
    Row* row = findByPackage(packageBox.get());
    if (!row)
        return;
    byId.remove(row->entry->getId(), row);
    if (row->package)
        byPackage.remove(row->package, row);
    unindexFilePath(row);
    // Erasing the row destroys it with its entry, so this comes after the indexes have let go of
    // it.
    rows.erase(row->order);
}

bool PackageEntryTable::setEntryFilePath(const PackageBox& packageBox, const QString& filePath)
{
    Row* row = findByPackage(packageBox.get());
    if (!row)
        return false;
    // The old keys must come out before the new path is indexed, because indexFilePath overwrites
    // the copies that the removal needs.
    unindexFilePath(row);
    row->entry->setFilePath(filePath);
    indexFilePath(row);
    return true;
}

bool PackageEntryTable::setEntryPackage(int id, const PackageBox& packageBox)
{
    // A package already held by some entry, even one with another id, is reported as success and
    // nothing changes.
    if (findByPackage(packageBox.get()))
        return true;
    Row* row = findById(id);
    if (!row)
        return false;
    if (row->package)
        byPackage.remove(row->package, row);
    row->entry->setPackage(packageBox);
    row->package = packageBox.get();
    if (row->package)
        byPackage.add(row->package, row);
    return true;
}

QList<PackageEntry*> PackageEntryTable::getEntries() const
{
    QList<PackageEntry*> result;
    result.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& [order, row] : rows)
        result.append(row->entry.get());
    return result;
}

namespace {

// Carries the table on the root; deleted by the root, which deletes the entries.
class PackageEntryTableListener : public Data::ListenerDeaf
{
public:
    PackageEntryTable table;
};

} // namespace

PackageEntryTable& getPackageEntryTable(Data::BaseObject& rootObject)
{
    // The first call for a root attaches the table; later calls find it again by its listener
    // type.
    for (const auto& entry : rootObject.listenerEntries())
        if (auto* listener = dynamic_cast<PackageEntryTableListener*>(entry.listener.get()))
            return listener->table;
    auto* listener = new PackageEntryTableListener;
    rootObject.addListener(listener);
    return listener->table;
}

PackageEntryTable& getPackageEntryTable(const Data::DataPointerBox<QLMData::Content::PackagesList>& rootBox)
{
    return getPackageEntryTable(static_cast<Data::BaseObject&>(*rootBox));
}

PackageEntryTable* getPackageEntryTableOfPackage(const PackageEntryTable::PackageBox& packageBox)
{
    // The table sits two levels above the package. If either level is absent the result is null;
    // otherwise the table is made if needed.
    Data::BaseObject* parent = packageBox ? packageBox->parent() : nullptr;
    Data::BaseObject* grandParent = parent ? parent->parent() : nullptr;
    return grandParent ? &getPackageEntryTable(*grandParent) : nullptr;
}

} // namespace Zelk::QLMDataControl
