#include "rendering/engine/BackEndManager.h"

#include "core/settings/ApplicationSettings.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "rendering/engine/EngineSignals.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace Dyx::Engine::DynLoad {

namespace {

const QString currentKey = QStringLiteral("preferences/engines/current");
const QString recentlyUsedGroup = QStringLiteral("preferences/engines/MRU");
const QString enginesFolderName = QStringLiteral("plugins/engines");
const QString libraryPattern = QStringLiteral("*quelm*blend*");

QString s_currentPath;

QSharedPointer<Zelk::Core::ISettings> userPreferences()
{
    return Zelk::Core::ApplicationSettings::instance().getUserPreferences();
}

// Regular files only, matched ignoring case, by name ignoring case.
QFileInfoList listFiles(const QDir& folder, const QStringList& patterns)
{
    return folder.entryInfoList(patterns, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
}

// The files of the folder whose names begin with the name, ignoring case, as the pattern
// "<name>*" lists them, without compiling the pattern's regular expression for one look-up (a
// few tenths of a millisecond of the program's start). A name with wildcard characters of its own
// keeps the pattern.
QFileInfoList filesNamedFrom(const QDir& folder, const QString& name)
{
    for (const QChar wildcard : {u'*', u'?', u'[', u'\\'})
        if (name.contains(wildcard))
            return listFiles(folder, {name + QLatin1Char('*')});
    QFileInfoList files = listFiles(folder, {});
    files.removeIf([&name](const QFileInfo& file) { return !file.fileName().startsWith(name, Qt::CaseInsensitive); });
    return files;
}

std::map<QString, QuelmVersion_> probeAll(const QFileInfoList& files)
{
    std::map<QString, QuelmVersion_> result;
    for (const QFileInfo& file : files) {
        QuelmVersion_ version{};
        if (probeBackEnd(file.absoluteFilePath(), version))
            result.emplace(file.absoluteFilePath(), version);
    }
    return result;
}

bool isListed(const QList<BackEndInfo>& list, const QString& path)
{
    return std::any_of(list.begin(), list.end(), [&](const BackEndInfo& info) { return info.path == path; });
}

void appendIfCompatible(QList<BackEndInfo>& list, const QString& path, const QuelmVersion_& version,
                        bool fromEnginesDirectory)
{
    if (isListed(list, path))
        return;
    BackEndInfo info{path, version, fromEnginesDirectory};
    if (info.isCompatible())
        list.append(info);
}

bool sameFile(const QString& a, const QString& b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// The key after the last one listed: hexadecimal, lower case, at least four digits.
QString nextRecentlyUsedKey(const QStringList& keys)
{
    bool isNumber = false;
    const uint last = keys.isEmpty() ? 0 : keys.last().toUInt(&isNumber, 16);
    return QString::number((isNumber ? last : 0) + 1, 16).rightJustified(4, QLatin1Char('0'));
}

// A back end of the engines folder is stored by its file name, which findEngineFile resolves
// against the engines folder of the program that reads it: two builds of the program (two
// checkouts) then store the same text instead of each rewriting the other's path on every run.
// One from elsewhere is stored by its absolute path.
void storeCurrentPath(const QString& path)
{
    if (path == s_currentPath)
        return;
    s_currentPath = path;
    const QFileInfo file(path);
    const std::optional<QDir> engines = BackEndManager().enginesDirectory();
    const bool inEnginesFolder = !path.isEmpty() && engines && file.dir() == *engines;
    if (const auto preferences = userPreferences())
        preferences->setValue(currentKey, inEnginesFolder ? file.fileName() : path);
}

} // namespace

boost::signals2::signal<void(const QString&)>& engineAboutToChange()
{
    static boost::signals2::signal<void(const QString&)> signal;
    return signal;
}

boost::signals2::signal<void(const QString&, bool)>& engineChanged()
{
    static boost::signals2::signal<void(const QString&, bool)> signal;
    return signal;
}

std::optional<QDir> BackEndManager::enginesDirectory() const
{
    const std::optional<QString> path = Zelk::Core::ApplicationSettings::instance().findFile(enginesFolderName);
    if (!path || !QFileInfo(*path).isDir())
        return std::nullopt;
    return QDir(*path);
}

std::map<QString, QuelmVersion_> BackEndManager::scanEnginesDirectory() const
{
    const std::optional<QDir> engines = enginesDirectory();
    if (!engines)
        return {};
    return probeAll(listFiles(*engines, {libraryPattern}));
}

std::map<QString, QuelmVersion_> BackEndManager::scanDirectory(const QString& folderPath) const
{
    return probeAll(listFiles(QDir(folderPath), {}));
}

QString BackEndManager::findEngineFile(const QString& id) const
{
    if (id.isEmpty())
        return QString();
    QString candidate = id;
    if (fileNameOf(id) == id) {
        const std::optional<QDir> engines = enginesDirectory();
        if (!engines)
            return QString();
        candidate = engines->absoluteFilePath(id);
    }
    const QFileInfo candidateInfo(candidate);
    for (const QFileInfo& file : filesNamedFrom(candidateInfo.dir(), candidateInfo.fileName())) {
        if (isAcceptable(file.absoluteFilePath()))
            return file.absoluteFilePath();
    }
    return QString();
}

bool BackEndManager::isAcceptable(const QString& path) const
{
    BackEndInfo info{path, {}, false};
    // The probe opens the library once and checks that it is usable.
    return probeBackEnd(path, info.version) && info.isCompatible() && info.isRecentEnough();
}

QList<BackEndInfo> BackEndManager::listEngines()
{
    QList<BackEndInfo> list;
    for (const auto& [path, version] : scanEnginesDirectory())
        appendIfCompatible(list, path, version, true);

    const auto preferences = userPreferences();
    if (!preferences)
        return list;

    bool currentListed = false;
    preferences->beginGroup(recentlyUsedGroup);
    for (const QString& key : preferences->childKeys()) {
        const QString path = preferences->value(key).toString();
        currentListed = currentListed || path == s_currentPath;
        QuelmVersion_ version{};
        if (QFileInfo::exists(path) && probeBackEnd(path, version))
            appendIfCompatible(list, path, version, false); // an incompatible one stays remembered
        else
            preferences->remove(key);
    }
    preferences->endGroup();

    QuelmVersion_ version{};
    if (!currentListed && !s_currentPath.isEmpty() && QFileInfo::exists(s_currentPath) &&
        probeBackEnd(s_currentPath, version)) {
        appendIfCompatible(list, s_currentPath, version, false);
        addToRecentlyUsed(s_currentPath, version);
    }
    return list;
}

bool BackEndManager::addToRecentlyUsed(const QString& path, QuelmVersion_& version)
{
    // Back ends of the engines folder are found by scanning.
    if (const std::optional<QDir> engines = enginesDirectory(); engines && QFileInfo(path).dir() == *engines)
        return false;
    BackEndInfo probed{path, {}, false};
    if (!probeBackEnd(path, probed.version) || !probed.isCompatible())
        return false;
    version = probed.version;

    const auto preferences = userPreferences();
    if (!preferences)
        return false;
    preferences->beginGroup(recentlyUsedGroup);
    const QStringList keys = preferences->childKeys();
    const bool known = std::any_of(keys.begin(), keys.end(), [&](const QString& key) {
        return sameFile(preferences->value(key).toString(), path);
    });
    if (!known)
        preferences->setValue(nextRecentlyUsedKey(keys), path);
    preferences->endGroup();
    return !known;
}

bool BackEndManager::removeFromRecentlyUsed(const QString& path)
{
    const auto preferences = userPreferences();
    if (!preferences)
        return false;
    preferences->beginGroup(recentlyUsedGroup);
    const QStringList keys = preferences->childKeys();
    const auto match = std::find_if(keys.begin(), keys.end(),
                                    [&](const QString& key) { return preferences->value(key).toString() == path; });
    if (match != keys.end())
        preferences->remove(*match);
    preferences->endGroup();
    return match != keys.end();
}

bool BackEndManager::start(const QString& path, QString* reason)
{
    QString target = path;
    if (!target.isEmpty() && QFileInfo(target).isRelative())
        target = findEngineFile(target);
    engineAboutToChange()(target);

    // A failed bind has already dropped the previous binding: bind the current one anew.
    QString why = target.isEmpty() && !path.isEmpty()
                      ? QStringLiteral("no usable back end file resolves '%1'").arg(path)
                      : QStringLiteral("no back end is named");
    const bool ok = !target.isEmpty() && bindBackEnd(target, &why);
    if (ok)
        storeCurrentPath(target);
    else if (!s_currentPath.isEmpty() && !bindBackEnd(s_currentPath))
        storeCurrentPath(QString());
    if (!ok && reason)
        *reason = why;

    engineChanged()(s_currentPath, ok);
    return ok;
}

bool BackEndManager::startFromSettings(const QString& defaultPath)
{
    const auto preferences = userPreferences();
    const QString stored = preferences ? preferences->value(currentKey, defaultPath).toString() : defaultPath;
    return start(findEngineFile(stored));
}

QString BackEndManager::currentPath()
{
    return s_currentPath;
}

} // namespace Dyx::Engine::DynLoad
