// Reading packages, listing their dependencies and registering a loaded batch.
#include "core/log/Log.h"
#include "core/messages/Msg.h"
#include "core/urls/Url.h"
#include "data/attribute/Attribute.h"
#include "package/content/Package.h"
#include "package/content/identifiers/Uids.h"
#include "control/qlm/packages/PackageEntry.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"

#include <QFileInfo>
#include <QUrl>

#include <unordered_map>

namespace Zelk::QLMDataControl {

using QLMData::Content::Dependency;
using QLMData::Content::Package;

namespace {

const Core::Log::ChannelLogger s_listLog("QLMDataControl/PackagesListManager");

// The file name a record carries when a package depends on itself; the same text addDependency
// writes.
const std::string& himself()
{
    static const std::string text = "?himself";
    return text;
}

using AttributeIds = std::unordered_map<Data::Attribute<std::string>*, unsigned int>;

// Every object after its children; a false answer stops the walk.
bool forAllChildrenPostOrder(Data::BaseObject* object, const std::function<bool(Data::BaseObject*)>& visit)
{
    // The two callbacks count opposite ways: forEachChild stops on true, while a visit goes on
    // with true, hence the negation.
    const bool stopped =
        object->forEachChild([&visit](Data::BaseObject* child) { return !forAllChildrenPostOrder(child, visit); });
    return !stopped && visit(object);
}

// The package URLs in the package that name the old uid get the new id at the end.
void collectDependencyUrls(Package& package, unsigned int oldUid, unsigned int newId, AttributeIds& attributes)
{
    forAllChildrenPostOrder(&package, [&](Data::BaseObject* object) {
        auto* attribute = dynamic_cast<Data::Attribute<std::string>*>(object);
        if (attribute) {
            const QString text = QString::fromStdString(attribute->value());
            // Only noted here; registerPackages writes the URLs once all ids are settled.
            if (PkgUrl::isValid(text) && PkgUrl::dependencyUid(text) == oldUid)
                attributes[attribute] = newId;
        }
        return true;
    });
}

// The dependent of the record names it by a uid that becomes newId.
void fixDependencyUid(const PackageDependencyRef& ref, unsigned int newId, AttributeIds& attributes)
{
    Package* dependent = ref.fromPackage.get();
    const unsigned int oldUid = ref.uid;
    if (!dependent || oldUid == 0 || oldUid == newId)
        return;
    for (Data::BaseObject* child : dependent->dependencies) {
        auto* dependency = static_cast<Dependency*>(child);
        if (dependency->uid.value() != oldUid)
            continue;
        const std::string url = ref.url.toStdString();
        // The mark for the package itself must stay, or getDependencies would no longer take the
        // record for a self-reference; another name is brought to the URL of the reference.
        if (dependency->filename.value() != himself() && dependency->filename.value() != url)
            dependency->filename.setValueWithoutHistory(url);
        dependency->uid.setValueWithoutHistory(newId);
        collectDependencyUrls(*dependent, oldUid, newId, attributes);
        return;
    }
}

// The dependency records of open packages that name the file by a uid no open package
// answers: the file was missing when those packages were read.
std::vector<std::pair<Package*, Dependency*>> waitingDependents(const PackageEntryTable& table, const QString& url)
{
    std::vector<std::pair<Package*, Dependency*>> waiting;
    const std::string file = url.toStdString();
    for (const PackageEntry* entry : table.getEntries()) {
        Package* dependent = entry->getPackage().get();
        if (!dependent)
            continue;
        for (Data::BaseObject* child : dependent->dependencies) {
            auto* dependency = static_cast<Dependency*>(child);
            const unsigned int uid = dependency->uid.value();
            // A record waits when it names the file by exactly this text and its uid is free: with
            // uid 12 stored and no entry 12, it is listed.
            if (dependency->filename.value() == file && uid != 0 && !table.getEntryById(static_cast<int>(uid)))
                waiting.emplace_back(dependent, dependency);
        }
    }
    return waiting;
}

} // namespace

PackagesListManager::PackageBox
PackagesListManager::readPackage(const QString& filePath, int* errorCode, Core::ProgressCB* context,
                                 const UpdateConfirmation& updateConfirmation, const Converters& converters,
                                 const QSharedPointer<Core::Msg>& message, bool* updatedFlag, int options)
{
    QSharedPointer<Core::Msg> child;
    if (message)
        child = QSharedPointer<Core::Msg>::create(QFileInfo(filePath).fileName(), Core::Msg::Info);
    // A plain path goes through fromLocalFile so that characters such as # or % stay part of the
    // file name; parsed as a URL, # would begin a fragment.
    const QUrl url = Core::Url::hasAlias(filePath) ? QUrl(filePath, QUrl::TolerantMode) : QUrl::fromLocalFile(filePath);
    bool causeNamed = false;
    std::unique_ptr<Package> package =
        PackageReader::create()->read(url, child, context, updateConfirmation, &converters, updatedFlag, options, &causeNamed);
    // Attached only if the read reported something, so a read without remarks adds no empty node
    // to the caller's message.
    if (child && !child->children.isEmpty())
        message->children.append(child);
    if (errorCode)
        *errorCode = package ? 0 : causeNamed ? RefusedWithCauseNamed : 1;
    return PackageBox(package.release());
}

// Answers in record order, and also tidies the package: records that repeat a file or name the
// package's own file by path are erased from it, after the loop because erasing inside would
// change the list being walked.
QList<PackageDependencyRef> PackagesListManager::getDependencies(const PackageDependencyRef& ref)
{
    QList<PackageDependencyRef> result;
    Package* package = ref.package.get();
    if (!package)
        return result;
    std::vector<Dependency*> toRemove;
    const std::string ownUrl = ref.url.toStdString();
    for (Data::BaseObject* child : package->dependencies) {
        auto* dependency = static_cast<Dependency*>(child);
        const std::string& fileName = dependency->filename.value();
        if (fileName == himself()) {
            result.append({dependency->uid.value(), ref.url, ref.package, ref.package});
        } else if (!fileName.empty() && fileName == ownUrl) {
            s_listLog.warning(QStringLiteral("Removed bad himself dependency %1").arg(QString::fromStdString(fileName)));
            toRemove.push_back(dependency);
        } else if (!fileName.empty()) {
            const QString url = QString::fromStdString(fileName);
            PackageBox open;
            // A file that is not open, or whose package has left the tree, still gives a
            // reference, with an empty package box.
            if (const PackageEntry* entry = getEntryTable().getEntryByFilePath(url))
                if (entry->getPackage() && entry->getPackage()->isInDataTree())
                    open = entry->getPackage();
            // Repeats are judged by URL text and the first one stays: the same file under uid 5
            // and then 8 keeps 5 and drops the record with 8.
            const bool repeated = std::any_of(result.begin(), result.end(),
                                              [&url](const PackageDependencyRef& other) { return other.url == url; });
            if (repeated) {
                s_listLog.warning(QStringLiteral("Removed multi dependency '%1'").arg(url));
                toRemove.push_back(dependency);
            } else {
                result.append({dependency->uid.value(), url, open, ref.package});
            }
        } else if (const PackageEntry* entry =
                       getEntryTable().getEntryById(static_cast<int>(dependency->uid.value()))) {
            // A record without a file name is known by its uid alone; if no entry has that uid, it
            // is left out of the result but stays in the package.
            result.append(
                {static_cast<unsigned int>(entry->getId()), entry->getFilePath(), entry->getPackage(), ref.package});
        }
    }
    for (Dependency* dependency : toRemove)
        removeDependencyElement(*package, *dependency);
    return result;
}

unsigned int PackagesListManager::newId(const std::unordered_set<unsigned int>& refUids) const
{
    const PackageEntryTable& table = getEntryTable();
    // True marks a number as taken. The uids of the batch count too, so a new id cannot take one
    // that a later reference is about to claim.
    return QLMData::generateUid([&](unsigned int candidate) {
        return table.getEntryById(static_cast<int>(candidate)) || refUids.count(candidate) != 0;
    });
}

PackagesListManager::PackageBoxes PackagesListManager::registerPackages(const QList<PackageDependencyRef>& refs)
{
    PackageEntryTable& table = getEntryTable();
    std::unordered_set<unsigned int> refUids;
    for (const PackageDependencyRef& ref : refs)
        refUids.insert(ref.uid);
    AttributeIds attributes;
    QList<Package*> toRegister;
    for (const PackageDependencyRef& ref : refs) {
        unsigned int id = 0;
        if (ref.uid == 0) {
            // A package opened by itself that open packages were waiting for takes the id
            // they name it by, so that their package URLs resolve from now on.
            const auto waiting = table.getEntryByFilePath(ref.url)
                                     ? std::vector<std::pair<Package*, Dependency*>>()
                                     : waitingDependents(table, ref.url);
            // With waiting records under 12 and 30, the first being 12, the file takes 12, and the
            // loop below moves the record with 30 and its URLs to 12.
            id = waiting.empty() ? 0 : waiting.front().second->uid.value();
            // A uid the batch itself uses is not taken over; all waiting records then move to the
            // fresh id.
            if (id == 0 || refUids.count(id) != 0)
                id = newId(refUids);
            for (const auto& [dependent, dependency] : waiting)
                if (const unsigned int uid = dependency->uid.value(); uid != id) {
                    dependency->uid.setValueWithoutHistory(id);
                    collectDependencyUrls(*dependent, uid, id, attributes);
                }
        } else if (const PackageEntry* declared = table.getEntryById(static_cast<int>(ref.uid))) {
            if (declared->getFilePath() == ref.url)
                continue;
            // The uid belongs to another path. If 5 is open as a and the reference wants 5 for b,
            // b gets the id it is open under, or a fresh one.
            const PackageEntry* sameFile = table.getEntryByFilePath(ref.url);
            id = sameFile ? static_cast<unsigned int>(sameFile->getId()) : newId(refUids);
        } else {
            // The uid is free and is kept, unless the file is already open under another id.
            const PackageEntry* sameFile = table.getEntryByFilePath(ref.url);
            id = sameFile ? static_cast<unsigned int>(sameFile->getId()) : ref.uid;
        }
        // Comes before the checks that skip registration, as the dependent must follow the new id
        // even when the file is already open.
        if (id != ref.uid)
            fixDependencyUid(ref, id, attributes);
        if (table.getEntryById(static_cast<int>(id)))
            continue;
        // Entered at once, so a later reference in the batch that names the same file by a uid
        // finds this entry and shares its id; a package the table refuses is not registered.
        if (table.addEntry(static_cast<int>(id), ref.url, ref.package))
            toRegister.append(ref.package.get());
    }
    // Written last, so that matching saw the uids as read: with 5 becoming 7 and 7 becoming 9,
    // writing at once would carry the first URL on to 9.
    for (const auto& [attribute, id] : attributes) {
        QString url = QString::fromStdString(attribute->value());
        PkgUrl::setDependency(url, id);
        attribute->setValueWithoutHistory(url.toStdString());
    }
    return registerData(toRegister);
}

} // namespace Zelk::QLMDataControl
