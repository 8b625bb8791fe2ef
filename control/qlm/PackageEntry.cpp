#include "control/qlm/PackageEntry.h"

#include "core/FileStatusWatcher.h"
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

bool PackageEntryTable::addEntry(int id, const QString& filePath, const PackageBox& packageBox)
{
    for (const auto& entry : entries) {
        if (entry->getId() == id || (!filePath.isEmpty() && entry->getFilePath() == filePath) ||
            entry->getPackage().get() == packageBox.get())
            return false;
    }
    entries.push_back(std::make_unique<PackageEntry>(packageBox, filePath, id));
    return true;
}

PackageEntry* PackageEntryTable::getEntryByPackage(const PackageBox& packageBox) const
{
    for (const auto& entry : entries)
        if (entry->getPackage().get() == packageBox.get())
            return entry.get();
    return nullptr;
}

PackageEntry* PackageEntryTable::getEntryByFilePath(const QString& filePath) const
{
    if (filePath.isEmpty())
        return nullptr;
    const QString wanted = QFileInfo(filePath).canonicalFilePath();
    for (const auto& entry : entries) {
        if (entry->getFilePath().isEmpty())
            continue;
        if (entry->getFilePath() == filePath || (!wanted.isEmpty() && entry->getCanonicalFilePath() == wanted))
            return entry.get();
    }
    return nullptr;
}

PackageEntry* PackageEntryTable::getEntryById(int id) const
{
    if (id == 0)
        return nullptr;
    for (const auto& entry : entries)
        if (entry->getId() == id)
            return entry.get();
    return nullptr;
}

void PackageEntryTable::removeEntry(const PackageBox& packageBox)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((*it)->getPackage().get() == packageBox.get()) {
            entries.erase(it);
            return;
        }
    }
}

bool PackageEntryTable::setEntryFilePath(const PackageBox& packageBox, const QString& filePath)
{
    PackageEntry* entry = getEntryByPackage(packageBox);
    if (!entry)
        return false;
    entry->setFilePath(filePath);
    return true;
}

bool PackageEntryTable::setEntryPackage(int id, const PackageBox& packageBox)
{
    if (getEntryByPackage(packageBox))
        return true;
    PackageEntry* entry = getEntryById(id);
    if (!entry)
        return false;
    entry->setPackage(packageBox);
    return true;
}

QList<PackageEntry*> PackageEntryTable::getEntries() const
{
    QList<PackageEntry*> result;
    result.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& entry : entries)
        result.append(entry.get());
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
    Data::BaseObject* parent = packageBox ? packageBox->parent() : nullptr;
    Data::BaseObject* grandParent = parent ? parent->parent() : nullptr;
    return grandParent ? &getPackageEntryTable(*grandParent) : nullptr;
}

} // namespace Zelk::QLMDataControl
