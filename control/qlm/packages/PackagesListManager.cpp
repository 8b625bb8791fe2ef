/*
 * Keeps the list of packages under an owned root in step with a table that gives each package an
 * id and a file path. On registration the package's entry has to be in the table before the
 * package joins the list; on removal the entry goes first and the package after it. With a command
 * manager and a data modifier at hand these steps run through them, otherwise directly on the
 * table and the list. Two listeners on the list turn its edits into the Qt signals. The lookups go
 * through the table, and the URL methods pass on to the URL helpers.
 */
#include "control/qlm/packages/PackagesListManager.h"

#include "core/components/ComponentsTable.h"
#include "core/commands/ICommandManager.h"
#include "core/commands/UndoableCommand.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"
#include "package/content/ContentFactories.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PackageBoxUrls.h"
#include "control/qlm/packages/PackageEntry.h"
#include "control/qlm/urls/PkgUrl.h"

#include <QUuid>

namespace Zelk::QLMDataControl {

using QLMData::Content::Package;
using QLMData::Content::PackagesList;

namespace {

// Both package commands save an entry (id and path) before removing it and can put it back.
class PackageEntryCommand : public Core::UndoableCommand
{
public:
    PackageEntryCommand(PackagesListManager* manager, const PackagesListManager::PackageBox& package)
        : manager(manager)
        , packageBox(package)
    {
    }

    bool canMergeWith(const QSharedPointer<Core::ICommand>&) const override { return false; }

protected:
    // Copies id and path before the removal, since the entry cannot be relied on after it. A
    // package without an entry counts as success and leaves the saved values as they were.
    bool saveAndRemoveEntry()
    {
        PackageEntryTable& table = manager->getEntryTable();
        if (PackageEntry* entry = table.getEntryByPackage(packageBox)) {
            id = entry->getId();
            filePath = entry->getFilePath();
            table.removeEntry(packageBox);
        }
        return true;
    }
    bool addEntryAgain()
    {
        // Uses the saved id, not a new one: a package open under id 7 is under 7 again, so ids
        // kept elsewhere still lead to it.
        manager->getEntryTable().addEntry(id, filePath, packageBox);
        return true;
    }

private:
    PackagesListManager* manager;
    PackagesListManager::PackageBox packageBox;
    int id = 0;
    QString filePath;
};

// The entry exists before the package enters the list: executing changes nothing.
class ReferencePackageCommand : public PackageEntryCommand
{
public:
    using PackageEntryCommand::PackageEntryCommand;
    bool execute() override { return true; }
    QString getName() const override { return QStringLiteral("Reference package"); }
    // Undo and redo touch the table alone; the package's place in the list belongs to the data
    // modification made after this command.
    bool undo() override { return saveAndRemoveEntry(); }
    bool redo() override { return addEntryAgain(); }
};

// The mirror of the reference command: here executing does remove the entry, and undo restores it.
// Redo is left to the base class.
class UnreferencePackageCommand : public PackageEntryCommand
{
public:
    using PackageEntryCommand::PackageEntryCommand;
    bool execute() override { return saveAndRemoveEntry(); }
    QString getName() const override { return QStringLiteral("Unreference package"); }
    bool undo() override { return addEntryAgain(); }
};

// Gives a weak reference so that the manager does not keep a service alive. Each use must take a
// strong one and be ready for null.
template <class T>
QWeakPointer<T> firstRegistered()
{
    return Core::ComponentsTable::get<T>().toWeakRef();
}

} // namespace

// The bridges get their callbacks before they are attached to the list. The services are looked up
// once, here: one registered later stays unknown to this manager, which then works without
// commands and history.
PackagesListManager::PackagesListManager()
    : root(std::make_unique<PackagesList>())
    , rootBox(root.get())
{
    // A message holding insertions and removals reaches both bridges: each announces its own kind.
    insertedListener.connect([this](const Data::DataMessage& message) { onPackagesListChanged(message, true); });
    removedListener.connect([this](const Data::DataMessage& message) { onPackagesListChanged(message, false); });
    root->content.addListener(&insertedListener);
    root->content.addListener(&removedListener);
    commandManager = firstRegistered<Core::ICommandManager>();
    dataModifier = firstRegistered<Data::DataModifierAsync>();
}

PackagesListManager::~PackagesListManager()
{
    // Releasing the pointer without deleting keeps the tree in memory, and no package is
    // unregistered on this path.
    if (dataTreeLeftToProcessEnd) {
        (void)root.release();
        return;
    }
    // Runs while the root, the table and both listeners still exist, as the removal needs them
    // all.
    unregisterData(getPackages());
    // Members die in reverse order of declaration, so without this reset both bridges and rootBox
    // would go before the list they refer to.
    root.reset();
}

void PackagesListManager::modifyList(const std::function<void(Data::ModificationContext&)>& edit, bool withServices)
{
    // The strong reference keeps the modifier alive through the call. If it has gone although the
    // caller asked for services, the edit still runs, by the direct way below.
    const QSharedPointer<Data::DataModifierAsync> modifier = dataModifier.toStrongRef();
    if (withServices && modifier) {
        modifier->modify(
            [&edit](Data::ModificationContext& context) {
                edit(context);
                return true;
            },
            QString(), QString());
        return;
    }
    // No history: the journal goes with the context, and with it anything erased.
    Data::ModificationContext context(std::make_shared<Data::HistoryScratch>(), false);
    edit(context);
}

// Expects each package to have its entry already. The reference commands come before the list edit
// because onPackagesListChanged looks the entry up to announce it. The boxes returned are in the
// order of the packages given.
PackagesListManager::PackageBoxes PackagesListManager::registerData(const QList<Package*>& packages)
{
    const QSharedPointer<Core::ICommandManager> commands = commandManager.toStrongRef();
    // Both services are needed: with just one of them, neither a command nor a modification is
    // made, so that table and list never differ in what can be undone.
    const bool withServices = commands && dataModifier.toStrongRef();
    if (withServices)
        for (Package* package : packages)
            // Referencing a package cannot fail: its entry is there.
            (void)commands->execute(QSharedPointer<ReferencePackageCommand>::create(this, PackageBox(package)));
    PackageBoxes result;
    result.reserve(packages.size());
    modifyList(
        [&](Data::ModificationContext& context) {
            for (Package* package : packages) {
                root->content.pushBack(context, package);
                result.append(PackageBox(package));
            }
        },
        withServices);
    return result;
}

// Chooses by the same test as registerData. Either way the entries go first and the packages
// second, and the result is true.
bool PackagesListManager::unregisterData(const PackageBoxes& packages)
{
    if (commandManager.toStrongRef() && dataModifier.toStrongRef())
        return unregisterDataCommand_(packages);
    return unregisterDataDirect_(packages);
}

bool PackagesListManager::unregisterDataCommand_(const PackageBoxes& packages)
{
    const QSharedPointer<Core::ICommandManager> commands = commandManager.toStrongRef();
    for (const PackageBox& package : packages)
        // Removing an entry cannot fail (a missing one is none to remove).
        (void)commands->execute(QSharedPointer<UnreferencePackageCommand>::create(this, package));
    // One edit holds all the erasures. An empty box is skipped here, as there is no object to
    // erase.
    modifyList(
        [&](Data::ModificationContext& context) {
            for (const PackageBox& package : packages)
                if (package)
                    root->content.erase(context, package.get());
        },
        true);
    return true;
}

bool PackagesListManager::unregisterDataDirect_(const PackageBoxes& packages)
{
    // Removes straight from the table, so no command remembers the id or the path.
    for (const PackageBox& package : packages)
        getEntryTable().removeEntry(package);
    modifyList(
        [&](Data::ModificationContext& context) {
            for (const PackageBox& package : packages)
                if (package)
                    root->content.erase(context, package.get());
        },
        false);
    return true;
}

// Called once per bridge, with insertions telling which kind to announce. Added packages are
// looked up at their position in the list as it is after the edit, hence the walk in new order.
void PackagesListManager::onPackagesListChanged(const Data::DataMessage& message, bool insertions)
{
    // Positions only grow along the runs: one walk of the list serves the whole message.
    auto item = root->content.begin();
    std::size_t itemPosition = 0;
    // Moves on from where the last call stopped and cannot go back, so positions must not
    // decrease. For runs at 2 (length 2) and 7 (length 1) it is asked for 2, 3 and 7 and takes 2,
    // 1 and 4 steps. Past the end it gives null.
    const auto packageAt = [&](std::size_t wanted) -> Package* {
        for (; itemPosition < wanted && item != root->content.end(); ++itemPosition)
            ++item;
        return item == root->content.end() ? nullptr : static_cast<Package*>(*item);
    };
    message.edits.walkNewOrder([&](const Data::IndexChangeList::Run& run, int first) {
        if (run.kind == Data::IndexChangeList::Inserted && insertions) {
            for (int position = first; position < first + run.length; ++position) {
                Package* package = packageAt(std::size_t(position));
                emit packageAdded(package ? getEntryTable().getEntryByPackage(PackageBox(package)) : nullptr);
            }
        } else if (run.kind == Data::IndexChangeList::Removed && !insertions) {
            // The entry went before the package left the list.
            for (int i = 0; i < run.length; ++i)
                emit packageRemoved(nullptr);
        }
    });
}

// The manager keeps ownership; callers must not delete the list.
PackagesList* PackagesListManager::getPackagesList() const
{
    return root.get();
}

// Found through the root box on each call, so the manager holds no second pointer to the table.
// The reference is writable although the method is const.
PackageEntryTable& PackagesListManager::getEntryTable() const
{
    return getPackageEntryTable(rootBox);
}

// A copy of the list's present content, so the caller can remove packages while going through it,
// as the destructor does.
PackagesListManager::PackageBoxes PackagesListManager::getPackages() const
{
    PackageBoxes result;
    result.reserve(static_cast<qsizetype>(root->content.size()));
    for (Data::BaseObject* package : root->content)
        result.append(PackageBox(static_cast<Package*>(package)));
    return result;
}

PackagesListManager::PackageBox PackagesListManager::getPackageAt(int index) const
{
    // Without this test -1 would turn into the largest size_t in the cast. The upper bound is left
    // to the list's at.
    if (index < 0)
        return PackageBox();
    return PackageBox(static_cast<Package*>(root->content.at(static_cast<std::size_t>(index))));
}

// Returns the file path of the entry, not a URL built by the helpers; empty for an empty box or a
// package without an entry.
QString PackagesListManager::getPackageUrl(const PackageBox& package) const
{
    if (!package)
        return QString();
    const PackageEntry* entry = getEntryTable().getEntryByPackage(package);
    return entry ? entry->getFilePath() : QString();
}

// An empty optional keeps "no entry" apart from every number an id could be.
std::optional<int> PackagesListManager::getPackageId(const PackageBox& package) const
{
    const PackageEntry* entry = getEntryTable().getEntryByPackage(package);
    if (!entry)
        return std::nullopt;
    return entry->getId();
}

PackagesListManager::PackageBox PackagesListManager::getPackageById(int id) const
{
    const PackageEntry* entry = getEntryTable().getEntryById(id);
    return entry ? entry->getPackage() : PackageBox();
}

PackagesListManager::PackageBox PackagesListManager::getPackageByUrl(const QString& filePath) const
{
    const PackageEntry* entry = getEntryTable().getEntryByFilePath(filePath);
    return entry ? entry->getPackage() : PackageBox();
}

bool PackagesListManager::setPackageUrl(const QString& filePath, const PackageBox& package)
{
    // Changes the table directly, not through a command. The signal is sent only once the table
    // has accepted the path, so its slots already find the new one.
    if (!getEntryTable().setEntryFilePath(package, filePath))
        return false;
    packageUrlChangedSignal(package, filePath);
    return true;
}

// The package enters neither the list nor the table. An empty identifier becomes "Unsaved
// Package", a name several packages may share; the fresh UUID in fileUID still tells them apart.
PackagesListManager::PackageBox PackagesListManager::newPackage(const QString& identifier)
{
    Package* package = QLMData::Content::createPackage(
        identifier.isEmpty() ? QStringLiteral("Unsaved Package") : identifier, QString());
    package->fileUID.setValueWithoutHistory(QUuid::createUuid().toString(QUuid::WithBraces).toStdString());
    return PackageBox(package);
}

// This and the next two methods forward to PkgUrl and use no state of the manager.
QString PackagesListManager::packageUrlOf(const Data::BaseObject* object) const
{
    return PkgUrl::fromObject(object);
}

bool PackagesListManager::setQueryItemInPlace(QString& url, const QString& key, const QString& value) const
{
    return PkgUrl::setQueryItemInPlace(url, key, value);
}

bool PackagesListManager::getQueryItemValue(const QString& url, const QString& key, QString& value) const
{
    return PkgUrl::queryItemValue(url, key, value);
}

Data::DataPointerBox<Data::BaseObject> PackagesListManager::boxFromUrl(BoxKind kind, const QUrl& url) const
{
    using Box = Data::DataPointerBox<Data::BaseObject>;
    // There is no default label, so a compiler that checks enum switches can point out a kind not
    // handled here. A value outside the enumerators ends at the empty box.
    switch (kind) {
    case BoxKind::CompOutput:
        return Box(getCompOutputFromUrl(this, url).get());
    case BoxKind::Node:
        return Box(getCompNodeFromUrl(this, url).get());
    case BoxKind::Resource:
        return Box(getResourceFromUrl(this, url).get());
    case BoxKind::GraphOutput:
        return Box(getGraphOutputFromUrl(this, url).get());
    case BoxKind::Package:
        return Box(getPackageFromUrl(this, url).get());
    case BoxKind::Graph:
        return Box(getGraphFromUrl(this, url).get());
    }
    return Box();
}

// The reverse of boxFromUrl. The object must be of the kind named: a node passed with
// BoxKind::Graph fails the dynamic_cast, and the URL function gets an empty box.
QUrl PackagesListManager::urlOfBox(BoxKind kind, const Data::DataPointerBox<Data::BaseObject>& box) const
{
    Data::BaseObject* object = box.get();
    switch (kind) {
    case BoxKind::CompOutput:
        return getUrlFromCompOutput(this, Box<QLMData::Content::CompOutput>(dynamic_cast<QLMData::Content::CompOutput*>(object)));
    case BoxKind::Node:
        return getUrlFromCompNode(this, Box<QLMData::Content::CompNode>(dynamic_cast<QLMData::Content::CompNode*>(object)));
    case BoxKind::Resource:
        return getUrlFromBox(this, Box<QLMData::Content::Resource>(dynamic_cast<QLMData::Content::Resource*>(object)));
    case BoxKind::GraphOutput:
        return getUrlFromGraphOutput(this, Box<QLMData::Content::GraphOutput>(dynamic_cast<QLMData::Content::GraphOutput*>(object)));
    case BoxKind::Package:
        // The namespace is spelled out because the member getPackageUrl would otherwise hide the
        // free function.
        return QLMDataControl::getPackageUrl(this, Box<QLMData::Content::Package>(dynamic_cast<QLMData::Content::Package*>(object)));
    case BoxKind::Graph:
        return getUrlFromBox(this, Box<QLMData::Content::Graph>(dynamic_cast<QLMData::Content::Graph*>(object)));
    }
    return QUrl();
}

} // namespace Zelk::QLMDataControl
