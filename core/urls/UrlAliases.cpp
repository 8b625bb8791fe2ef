/*
 * Keeps a hash of alias names to folders and converts in both directions. Resolving looks the
 * alias up and appends the URL's path to its folder; making an aliased URL searches the whole
 * table for the deepest folder that holds the path. Where no alias fits, a FilePathMgr decides
 * between the relative and the unchanged form. Since folders become absolute only at use, results
 * for relative folders follow the process's current folder.
 */
#include "core/urls/UrlAliases.h"

#include "core/urls/FilePathMgr.h"
#include "core/urls/Url.h"

#include <QDir>
#include <QFileInfo>

namespace Zelk::Core {

namespace {

const QString kSelfReference = QStringLiteral("?himself");
const QByteArray kAliasSeparator = QByteArrayLiteral("://");

QString absoluteFolder(const QString& folder)
{
    // QDir on an empty text is the current folder; an empty folder must stay empty.
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString folderOfFile(const QString& filePath)
{
    return QFileInfo(filePath).absoluteDir().absolutePath();
}

// Without a policy both settings are 0, so paths inside and outside the folder are made relative.
// The reference to a given policy lasts only as long as the caller's shared pointer keeps it
// alive.
const FilePathMgr& policyOrDefault(const std::shared_ptr<FilePathMgr>& policy)
{
    static const FilePathMgr defaultPolicy;
    return policy ? *policy : defaultPolicy;
}

} // namespace

bool UrlAliases::add(const QString& alias, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // An alias already in the table gets the new folder; merge therefore checks for the key before
    // it calls add.
    m_folders.insert(alias, folder);
    return true;
}

void UrlAliases::addDefinitions(const QList<QByteArray>& definitions)
{
    for (const QByteArray& definition : definitions) {
        if (definition.size() < kAliasSeparator.size())
            continue;
        const qsizetype separator = definition.indexOf(kAliasSeparator);
        if (separator < 0)
            continue;
        const QByteArray folder = definition.mid(separator + kAliasSeparator.size());
        if (folder.isEmpty())
            continue;
        add(QString::fromUtf8(definition.left(separator)), QString::fromUtf8(folder));
    }
}

void UrlAliases::merge(const UrlAliases& other)
{
    for (auto it = other.m_folders.cbegin(); it != other.m_folders.cend(); ++it) {
        if (!m_folders.contains(it.key()))
            add(it.key(), it.value());
    }
}

QStringList UrlAliases::getAliases() const
{
    return m_folders.keys();
}

// An empty result means the alias is unknown, since add refuses empty folders.
QString UrlAliases::getAliasPath(const QString& alias) const
{
    return m_folders.value(alias);
}

bool UrlAliases::remove(const QString& alias)
{
    return m_folders.remove(alias);
}

QString UrlAliases::resolveUrl(const QString& url) const
{
    if (url.isEmpty() || m_folders.isEmpty())
        return url;
    const QString normalised = Url::upperCaseDriveLetter(url);
    const auto entry = m_folders.constFind(Url::getAlias(normalised));
    if (entry == m_folders.cend())
        return url;
    QString resolved = absoluteFolder(entry.value());
    if (resolved.isEmpty())
        return url;
    const QString path = Url::getPath(normalised);
    if (!path.isEmpty()) {
        // A root folder such as "/" already ends with a slash and must not get a second one.
        if (!resolved.endsWith(u'/'))
            resolved += u'/';
        resolved += path;
    }
    return resolved;
}

QString UrlAliases::makeAliasedUrl(const QString& baseFolder, const QString& path,
                                   const std::shared_ptr<FilePathMgr>& policy, bool* aliased) const
{
    if (aliased)
        *aliased = false;
    if (path.isEmpty())
        return {};
    // The self-reference, application resources and URLs that already carry an alias or scheme.
    if (path == kSelfReference || path.startsWith(u':') || Url::hasAlias(Url::upperCaseDriveLetter(path)))
        return path;

    // The folder test compares text, so ".." must be resolved first: "C:/lib/../x" begins with
    // "C:/lib" but lies outside it.
    const QString absolutePath = QDir::cleanPath(QDir(baseFolder).absoluteFilePath(path));
    const QString comparedPath = Url::upperCaseDriveLetter(absolutePath);
    QString bestAlias;
    QString bestFolder;
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it) {
        const QString folder = absoluteFolder(it.value());
        // Only a strictly longer folder can replace the best one. If two aliases name the same
        // folder, the first in the hash's order is kept, and QHash promises no particular order.
        if (folder.isEmpty() || folder.size() <= bestFolder.size())
            continue;
        if (Url::isSubPathOf(comparedPath, Url::upperCaseDriveLetter(folder))) {
            bestAlias = it.key();
            bestFolder = folder;
        }
    }
    if (bestFolder.isEmpty())
        return policyOrDefault(policy).toStoredPath(path, baseFolder);

    if (aliased)
        *aliased = true;
    // Skips the slash after the folder: "C:/lib" has 6 characters, so the rest of "C:/lib/a.png"
    // starts at 7. Upper-casing the drive letter keeps the length, so this position also holds in
    // absolutePath. For the folder itself the rest is empty.
    const qsizetype restStart = bestFolder.endsWith(u'/') ? bestFolder.size() : bestFolder.size() + 1;
    return Url::makeUrl(bestAlias, absolutePath.mid(restStart));
}

QString UrlAliases::makeRelativeToFile(const QString& filePath, const QString& url,
                                       const std::shared_ptr<FilePathMgr>& policy) const
{
    if (url.isEmpty())
        return {};
    if (Url::hasAlias(Url::upperCaseDriveLetter(url)))
        return url;
    const QString folder = folderOfFile(filePath);
    // A relative URL is looked up from the file's folder, not the current one; if nothing exists
    // there, the text stays as it is.
    if (!QDir(folder).exists(url))
        return url;
    return policyOrDefault(policy).toStoredPath(url, folder);
}

QString UrlAliases::makeAbsoluteFromFile(const QString& filePath, const QString& url) const
{
    if (url.isEmpty())
        return {};
    // A URL that is already absolute ignores the file's folder and is only cleaned.
    return QDir::cleanPath(QDir(folderOfFile(filePath)).absoluteFilePath(url));
}

} // namespace Zelk::Core
