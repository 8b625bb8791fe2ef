// Loading packages with their dependencies through the services.
#include "app/Services.h"

#include "app/AppLog.h"
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/messages/Msg.h"
#include "core/urls/UrlAliases.h"
#include "core/xml/XmlValueConvertersURL.h"
#include "package/content/components/QLMDataComponent.h"
#include "control/qlm/behaviors/DataFactories.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"
#include "control/qlm/behaviors/DependencyManager.h"
#include "control/qlm/packages/PackageEntry.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/behaviors/RetrieveDependencies.h"
#include "control/qlm/behaviors/SyncBehaviors.h"
#include "control/qlm/behaviors/SyncCompInstance.h"
#include "control/qlm/resources/OutsideFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <cstdio>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <tuple>

namespace Vornik {

using Zelk::QLMData::Content::Package;
using Zelk::QLMDataControl::PackageDependencyRef;
using Zelk::QLMDataControl::PackagesListManager;

namespace {


// Packages read by a call belong to it until they enter the list of open packages: the ones
// left outside (a failed call, a file already open) are deleted here.
void deleteUnregistered(const QList<PackageDependencyRef>& records)
{
    std::set<Package*> unregistered;
    for (const PackageDependencyRef& record : records)
        if (record.package && !record.package->isInDataTree())
            unregistered.insert(record.package.get());
    for (Package* package : unregistered)
        delete package;
}

// Whether the package read from `url` (canonical) lists its own file as a dependency: the
// ring of one package, told here: the manager leaves it out of the record's dependencies.
bool listsItself(const PackageDependencyRef& record)
{
    const Package* package = record.package.get();
    if (!package)
        return false;
    for (const Zelk::Data::BaseObject* child : package->dependencies) {
        const QString file = QString::fromStdString(static_cast<const Zelk::QLMData::Content::Dependency*>(child)->filename.value());
        if (!file.isEmpty() && QFileInfo(file).canonicalFilePath() == record.url)
            return true;
    }
    return false;
}

// What the user can do about a dependency that did not load: which folder was searched, or
// which option names the folder its URL needs.
QString missingDependencyLine(const QString& dependent, const QString& dependency)
{
    const qsizetype schemeEnd = dependency.indexOf(QLatin1String("://"));
    const QString scheme = schemeEnd > 0 ? dependency.left(schemeEnd) : QString();
    if (scheme == QLatin1String("qlm"))
        return QStringLiteral("QLM Package '%1' needs '%2' from the QLM library, but no library folder is set: give it "
                              "with --qlm-library <folder>")
            .arg(dependent, dependency);
    if (!scheme.isEmpty() && scheme != QLatin1String("file"))
        return QStringLiteral("QLM Package '%1' needs '%2', but no folder is set for the alias '%3': give it with "
                              "--qlm-alias %3://<folder>")
            .arg(dependent, dependency, scheme);
    const QFileInfo file(scheme.isEmpty() ? dependency : QUrl(dependency).toLocalFile());
    return QStringLiteral("QLM Package '%1' needs '%2', which is not in the folder searched: %3")
        .arg(dependent, file.fileName(), file.absolutePath());
}

// A line on standard error; what standard output holds goes first, so that the two keep
// their order where they share a terminal or a file.
void errorLine(const std::string& text)
{
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

void Services::registerPackageComponents(Zelk::Core::ComponentsTable::Holder* registry)
{
    using namespace Zelk::QLMDataControl;
    using namespace Zelk::QLMDataControl::Behavior;
    const auto packagesListManager = registry->add(new PackagesListManager);
    const auto dictionary = registry->add(new DependenciesDictionary);
    registry->add(new DependencyManager(dictionary, packagesListManager));
    registry->add(new QLMDataComponent(packagesListManager));
    const auto notifier = registry->add(new DataNotifier);
    notifier->addFunctor(new DataDynamicFactory<SyncCompInstance>());
    notifier->addFunctor(new DataDynamicFactory<SyncFunctionInstance>());
    notifier->addFunctor(new DataStaticFactory<SyncGraphRootOutput>());
    notifier->addFunctor(new DataStaticFactory<SyncFunctionType>());
    notifier->addFunctor(new DataStaticFactory<SyncGraphPrimaryInput>());
    QSharedPointer<DependenciesDictionary> registered;
    {
        QMutexLocker lock(&registry->mutex);
        registered = registry->table.getFirst<DependenciesDictionary>();
    }
    const std::function<void(DependenciesDictionary::RetrieveDependency*)> setDictionary =
        [registered](DependenciesDictionary::RetrieveDependency* behaviour) { behaviour->setDictionary(registered); };
    notifier->addFunctor(new DataDynamicFactory<RetrieveCompFilterDependency>(setDictionary));
    notifier->addFunctor(new DataDynamicFactory<RetrieveCompInputBridgeDependency>(setDictionary));
    notifier->addFunctor(new DataDynamicFactory<RetrieveCompInstanceDependency>(setDictionary));
    notifier->addFunctor(new DataDynamicFactory<RetrieveFunctionInstanceDependency>(setDictionary));
    notifier->init(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(packagesListManager->getPackagesList()));
}

void Services::unregisterOpenPackages()
{
    if (const auto manager = Zelk::Core::ComponentsTable::get<PackagesListManager>())
        manager->unregisterData(manager->getPackages());
}

void Services::leaveOpenPackagesToProcessEnd()
{
    if (const auto manager = Zelk::Core::ComponentsTable::get<PackagesListManager>())
        manager->leaveDataTreeToProcessEnd();
    openPackagesLeftToProcessEnd = true;
}

PackagesListManager::Converters Services::aliasConverters(const Zelk::Core::UrlAliases& aliases)
{
    PackagesListManager::Converters converters;
    for (const QString& alias : aliases.getAliases()) {
        const QString folder = aliases.getAliasPath(alias);
        if (folder.isEmpty())
            continue;
        const QString absolute = QDir(folder).absolutePath();
        if (!absolute.isEmpty())
            converters.push_back(std::make_shared<Zelk::Core::XmlValueConverterURLPrefixReplacement>(
                alias, QList<QDir>{QDir(absolute)}));
    }
    return converters;
}

int Services::loadPackage(PackageDependencyRef& record, PackagesListManager& manager,
                          const QHash<QString, PackageDependencyRef::PackageBox>& readByUrl,
                          const Zelk::Core::UrlAliases& aliases)
{
    Q_UNUSED(manager);
    if (record.package)
        return 0;
    const QString canonical = QFileInfo(record.url).canonicalFilePath();
    if (!canonical.isEmpty())
        record.url = canonical;
    if (const auto read = readByUrl.constFind(record.url); read != readByUrl.constEnd()) {
        record.package = *read;
        return 0;
    }
    const PackagesListManager::Converters converters = aliasConverters(aliases);
    const auto root = QSharedPointer<Zelk::Core::Msg>::create(QString(), Zelk::Core::Msg::Info);
    int errorCode = 0;
    const PackagesListManager::PackageBox package =
        PackagesListManager::readPackage(record.url, &errorCode, nullptr, {}, converters, root, nullptr, 1);
    if (errorCode != 0) {
        // A refusal whose line names the cause ends the run on that line: it is the error.
        const bool named = errorCode == PackagesListManager::RefusedWithCauseNamed;
        if (!root->children.isEmpty())
            Zelk::Core::Log::logMessageTree(vornikLog, *root, named ? Zelk::Core::Log::Error : Zelk::Core::Log::Warning);
        return errorCode;
    }
    record.package = package;
    return 0;
}

QStringList Services::findDependencyRing(const PackageDependencyRef& record)
{
    const QSharedPointer<PackagesListManager> manager = Zelk::Core::ComponentsTable::get<PackagesListManager>();
    if (!manager || !record.package)
        return {};
    // Walked with lists of our own: a chain of thousands of packages must not take the stack.
    enum class Mark { OnPath, Done };
    std::unordered_map<const Package*, Mark> marks{{record.package.get(), Mark::OnPath}};
    QList<PackageDependencyRef> path{record};
    QList<QList<PackageDependencyRef>> pending{manager->getDependencies(record)};
    while (!path.isEmpty()) {
        if (pending.last().isEmpty()) {
            marks[path.takeLast().package.get()] = Mark::Done;
            pending.removeLast();
            continue;
        }
        const PackageDependencyRef dependency = pending.last().takeFirst();
        // A "?himself" dependency names its own package, not a ring; an unread one, nothing.
        if (!dependency.package || dependency.package.get() == path.last().package.get())
            continue;
        if (const auto mark = marks.find(dependency.package.get()); mark == marks.end()) {
            marks.emplace(dependency.package.get(), Mark::OnPath);
            path.append(dependency);
            pending.append(manager->getDependencies(dependency));
        } else if (mark->second == Mark::OnPath) {
            QStringList ring;
            for (qsizetype i = path.size() - 1; i >= 0; --i) {
                ring.prepend(path[i].url);
                if (path[i].package.get() == dependency.package.get())
                    break;
            }
            ring.append(ring.first());
            return ring;
        }
    }
    return {};
}

QList<PackageDependencyRef> Services::withDependencies(const PackageDependencyRef& record)
{
    const QSharedPointer<PackagesListManager> manager = Zelk::Core::ComponentsTable::get<PackagesListManager>();
    QList<PackageDependencyRef> reached{record};
    std::unordered_set<const Package*> seen{record.package.get()};
    for (qsizetype next = 0; manager && next < reached.size(); ++next)
        for (const PackageDependencyRef& dependency : manager->getDependencies(reached[next]))
            if (dependency.package && seen.insert(dependency.package.get()).second)
                reached.append(dependency);
    return reached;
}

void Services::logDependencyRing(const QStringList& ring)
{
    QStringList quoted;
    for (const QString& file : ring)
        quoted << u'\'' + file + u'\'';
    vornikLog.error(QStringLiteral("QLM Package '%1' depends on itself: %2 is a loop")
                        .arg(ring.first(), quoted.join(QStringLiteral(" -> "))));
}

int Services::loadPackageWithDependencies(QList<PackageDependencyRef>& loaded, const QList<QString>& files,
                                          const Zelk::Core::UrlAliases& aliases, bool withDependencies)
{
    const QSharedPointer<PackagesListManager> manager = Zelk::Core::ComponentsTable::get<PackagesListManager>();
    if (!manager)
        return 1;
    QList<PackageDependencyRef> loadedList;
    // What loadedList holds, for lookups in constant time: its records, and the first
    // package read from each file.
    std::set<std::tuple<unsigned int, QString, const Package*, const Package*>> taken;
    QHash<QString, PackageDependencyRef::PackageBox> readByUrl;
    QList<PackageDependencyRef> queue;
    // For each package read, its file and the file of the package the run was given for it: a
    // dependency and its resources are judged against that package's folder.
    QHash<const Package*, std::pair<QString, QString>> givenFor;
    // False, the ring named, for a package that lists its own file as its dependency.
    const auto take = [&](const PackageDependencyRef& record) {
        if (!taken.emplace(record.uid, record.url, record.package.get(), record.fromPackage.get()).second)
            return true;
        loadedList.append(record);
        if (!readByUrl.contains(record.url))
            readByUrl.insert(record.url, record.package);
        if (withDependencies && listsItself(record)) {
            Services::logDependencyRing({record.url, record.url});
            return false;
        }
        if (withDependencies)
            queue.append(manager->getDependencies(record));
        return true;
    };
    for (const QString& file : files) {
        PackageDependencyRef record{0, file, {}, {}};
        if (const int result = loadPackage(record, *manager, readByUrl, aliases)) {
            // The line that names the cause is the run's last word on the file it was given.
            if (result != PackagesListManager::RefusedWithCauseNamed)
                errorLine("Cannot load: " + record.url.toStdString());
            deleteUnregistered(loadedList);
            return result;
        }
        givenFor.insert(record.package.get(), {record.url, record.url});
        if (!take(record)) {
            deleteUnregistered(loadedList);
            return PackagesListManager::RefusedWithCauseNamed;
        }
    }
    QList<PackageDependencyRef> requested = loadedList;
    while (!queue.isEmpty()) {
        PackageDependencyRef record = queue.takeFirst();
        const QString named = record.url;
        if (const int result = loadPackage(record, *manager, readByUrl, aliases)) {
            QString dependentUrl;
            for (const PackageDependencyRef& dependent : loadedList)
                if (dependent.package.get() == record.fromPackage.get()) {
                    errorLine("Cannot load dependency from : " + dependent.url.toStdString());
                    dependentUrl = dependent.url;
                }
            errorLine("Cannot load dependency: " + record.url.toStdString());
            // A dependency that was read and refused has said why; one that was not found is named here.
            if (result != PackagesListManager::RefusedWithCauseNamed)
                vornikLog.error(missingDependencyLine(dependentUrl, record.url));
            deleteUnregistered(loadedList);
            return result;
        }
        if (const auto dependent = givenFor.constFind(record.fromPackage.get());
            dependent != givenFor.constEnd() && record.package.get() != record.fromPackage.get()) {
            const auto [dependentFile, given] = *dependent;
            givenFor.insert(record.package.get(), {record.url, given});
            Zelk::QLMDataControl::noteDependency(record.url, named, dependentFile, given);
        }
        if (!take(record)) {
            deleteUnregistered(loadedList);
            return PackagesListManager::RefusedWithCauseNamed;
        }
    }
    manager->registerPackages(loadedList);
    // A requested file that was already open was read again but not registered: the record
    // points at the open package instead of the copy that is deleted.
    for (PackageDependencyRef& record : requested)
        if (record.package && !record.package->isInDataTree())
            if (const auto* entry = manager->getEntryTable().getEntryByFilePath(record.url))
                record.package = entry->getPackage();
    deleteUnregistered(loadedList);
    loaded = requested;
    return 0;
}

} // namespace Vornik
