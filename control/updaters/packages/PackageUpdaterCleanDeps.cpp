/*
 * Drops each dependency that no URL of the package needs, and notes each removal.
 * removeUnusedDependencies collects the URL attributes once, then asks isUsed for a verdict on
 * each dependency file and remembers it. isUsed settles what it can from the uid inside a URL and
 * loads the dependency package only for URLs that carry none.
 */
#include "control/updaters/packages/PackageUpdateRow.h"

#include "core/messages/Msg.h"
#include "data/attribute/Attribute.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/updaters/framework/UpdaterTools.h"

#include <QCoreApplication>
#include <QUrl>

#include <map>

namespace Zelk::QLMDataControl {

namespace {

const char* const packageCleanDepsContext = "Dyx::Core::PackageUpdaterCleanDeps";

using UrlAttributes = std::vector<Data::Attribute<std::string>*>;

bool isUsed(const QString& filename, unsigned int uid, const UrlAttributes& urls)
{
    std::unique_ptr<QLMData::Content::Package> dependency;
    bool triedReading = false;
    for (const auto* attribute : urls) {
        const QString url = QString::fromStdString(attribute->value());
        const unsigned int named = PkgUrl::dependencyUid(url);
        if (named != 0) {
            if (named == uid)
                return true;
            // A URL that names another uid cannot refer to this dependency, so it is passed over
            // without loading anything.
            continue;
        }
        if (!triedReading) {
            // The package is read at most once per call, and only when a URL without a uid turns
            // up before a match; the following URLs reuse it.
            triedReading = true;
            dependency = UpdaterTools::readOtherPackage(filename);
        }
        if (!dependency)
            return true;
        if (PkgUrl::resolve(dependency.get(), url))
            return true;
    }
    return false;
}

bool removeUnusedDependencies(QLMData::Content::Package* package, const QString& url,
                              const QSharedPointer<Core::Msg>& message, Core::ProgressCB*)
{
    if (!package)
        return true;
    const UrlAttributes urls = UpdaterTools::packageUrlAttributes(package);
    // Without URLs there is nothing to judge by, and the dependency list is left as it is.
    if (urls.empty())
        return true;
    // Verdicts by the file URL text of a dependency; the package itself counts as used.
    std::map<QString, bool> verdicts{{url, true}};
    auto& list = package->dependencies;
    for (auto it = list.begin(); it != list.end();) {
        const auto* dependency = static_cast<const QLMData::Content::Dependency*>(*it);
        const QString filename = QString::fromStdString(dependency->filename.value());
        const QString key = QUrl::fromLocalFile(filename).toString();
        auto verdict = verdicts.find(key);
        // The verdict is kept per file, so a file listed again is not checked, or read, a second
        // time.
        if (verdict == verdicts.end())
            verdict = verdicts.emplace(key, isUsed(filename, dependency->uid.value(), urls)).first;
        if (verdict->second) {
            ++it;
            continue;
        }
        // The dependency pointer must not be used after this. The file name was copied into a
        // QString before, which is why the message can still show it.
        it = list.eraseWithoutHistory(it);
        if (message)
            message->addChild(
                QCoreApplication::translate(packageCleanDepsContext, "Unused dependency removed: %1").arg(filename),
                Core::Msg::Notice);
    }
    return true;
}

} // namespace

const PackageUpdateRow unusedDependenciesUpdate{packageCleanDepsContext, "Remove unused package dependencies",
                                                "Remove unused package dependencies", &removeUnusedDependencies};

} // namespace Zelk::QLMDataControl
