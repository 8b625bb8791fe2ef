/*
 * Finds the archive that holds a URL, opening archives inside archives on the way, and serves
 * entries, devices and listings from it. A request is normalized, findArchiveUrl picks the
 * innermost archive, the registry gives that archive with its filters, and the rest of the URL
 * becomes the path inside it. isFiltered then decides whether the result may be seen. The
 * registry, the factories and the shared filters are guarded by one recursive mutex; lookups work
 * on copies, so archives can be asked about their files without this code holding it.
 */
#include "core/archives/ArchiveManager.h"

#include "core/log/Log.h"
#include "core/urls/Url.h"
#include "core/files/RunInputs.h"
#include "core/files/SpecialFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRecursiveMutex>
#include <QRegularExpression>
#include <QSet>

#include <map>
#include <optional>
#include <string>

namespace Zelk::Archive {

using namespace Zelk::Core;

// The modification time takes part, so entries taken before and after a file was rewritten differ,
// at a resolution of one second.
bool FileEntry::operator==(const FileEntry& other) const
{
    return labels == other.labels && name == other.name && suffix == other.suffix && isRoot == other.isRoot &&
           isFile == other.isFile && lastModified == other.lastModified;
}

namespace {

const Log::ChannelLogger archiveLog("Files");

QString relativeUrlPath(const QString& archiveUrl, const QString& url)
{
    return url.mid(archiveUrl.size());
}

QString joinPath(const QString& base, const QString& child)
{
    // Both values go in with one arg call, so a "%2" inside a folder's name is not taken for a
    // placeholder.
    return child.startsWith(u'/') ? base + child : QStringLiteral("%1/%2").arg(base, child);
}

// No value means no filtering by name. The converted wildcard is anchored, so it has to match a
// whole name, in upper or lower case.
std::optional<QRegularExpression> makeNamePattern(const QString& wildcard)
{
    if (wildcard.isEmpty())
        return std::nullopt;
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(wildcard),
                              QRegularExpression::CaseInsensitiveOption);
}

// Local files addressed by "file" URLs.
class DefaultArchive : public IArchive
{
public:
    // Null ends the walks up the chain of parents.
    std::shared_ptr<IArchive> parentArchive() const override { return nullptr; }

    std::shared_ptr<QIODevice> open(const QString& path) override
    {
        const QString url = Url::upperCaseDriveLetter(path);
        if (!Url::isFileUrl(url))
            return nullptr;
        const QString local = Url::toLocalFile(url);
        // A named pipe or a device gives its bytes to one open, or to none, and the open of
        // one without a writer waits for ever.
        if (const std::optional<std::string> kind = specialFileKind(QFile::encodeName(local).toStdString())) {
            archiveLog.error(
                QStringLiteral("File '%1' is refused: it is %2").arg(local, QString::fromStdString(*kind)));
            return nullptr;
        }
        auto file = std::make_shared<QFile>(local);
        if (!file->open(QIODevice::ReadOnly))
            return nullptr;
        // Noted after the open has succeeded, so a file that could not be read does not count as
        // an input.
        noteRunInput(QFile::encodeName(local).toStdString());
        return file;
    }

    // The names of the folder's files and folders, hidden ones too, in name order.
    QStringList listFiles(const QString& path) override
    {
        const QString url = Url::upperCaseDriveLetter(path);
        if (!Url::isFileUrl(url))
            return {};
        return QDir(Url::toLocalFile(url))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Gives null for a URL that is no file URL and for a path where nothing exists, which is how
    // callers tell that they must look further up.
    FileEntryPtr fileEntry(const QString& path) override
    {
        const QString url = Url::upperCaseDriveLetter(path);
        if (!Url::isFileUrl(url))
            return {};
        const QFileInfo info(Url::toLocalFile(url));
        if (!info.exists())
            return {};
        auto entry = FileEntryPtr::create();
        // Whatever is no directory counts as a file, pipes and devices too; those are turned away
        // in open.
        entry->isFile = !info.isDir();
        // "a.tar.gz" becomes name "a.tar" and suffix "gz", while a folder "v1.2" keeps its full
        // name and has no suffix.
        entry->name = entry->isFile ? info.completeBaseName() : info.fileName();
        entry->suffix = entry->isFile ? info.suffix() : QString();
        entry->lastModified = static_cast<int32_t>(info.lastModified().toSecsSinceEpoch());
        return entry;
    }

    // Local files report no changes, so there is nothing to keep the listener for.
    void setListener(IArchiveListener*) override {}
};

} // namespace

// Outside the anonymous namespace: the manager's private part holds the registry.
struct RegisteredArchive
{
    // Null only in the value that registeredArchive returns for an unknown URL.
    std::shared_ptr<IArchive> archive;
    std::optional<QRegularExpression> namePattern;
    // Compared with the lower-case suffix, so these must be lower case and without the dot.
    QStringList excludedExtensions;
};

using Registry = std::map<QString, RegisteredArchive>;

// Holds the registry and the rules for resolving and filtering. It listens to the archives it
// registers and passes their changes on as signals of its owner.
class ArchiveManager::Impl : public IArchiveListener
{
public:
    explicit Impl(ArchiveManager* owner)
        : owner(owner)
    {
        // The default archive is there from the start, and its empty key sorts before all others,
        // so a reverse walk reaches it last.
        registry.emplace(QString(""), RegisteredArchive{std::make_shared<DefaultArchive>(), std::nullopt, {}});
    }

    // The copy lets callers query archives without the lock while other threads change the
    // registry; its shared pointers keep removed archives alive until the caller is done.
    Registry copyRegistry() const
    {
        QMutexLocker lock(&mutex);
        return registry;
    }

    RegisteredArchive registeredArchive(const QString& url) const
    {
        QMutexLocker lock(&mutex);
        const auto found = registry.find(url);
        return found == registry.end() ? RegisteredArchive() : found->second;
    }

    // Offers the path to the factories in the order they were added and registers what the first
    // accepting one creates. True means that the URL is registered or just being opened, so a
    // caller still has to check that the archive is there. The lock is held while the archive is
    // created, so two threads cannot open the same one twice.
    bool addArchive(const QString& parentUrl, const QString& path, const std::optional<QRegularExpression>& pattern,
                    const QStringList& excludedExtensions, bool implicit)
    {
        QMutexLocker lock(&mutex);
        std::shared_ptr<IArchive> parent;
        // A null parent URL means no parent, while an empty one that is not null finds the default
        // archive.
        if (!parentUrl.isNull())
            if (const auto found = registry.find(parentUrl); found != registry.end())
                parent = found->second.archive;
        std::shared_ptr<IArchiveFactory> accepting;
        for (const auto& factory : factories)
            if (factory->canOpen(parent, path)) {
                accepting = factory;
                break;
            }
        if (!accepting)
            return false;
        const QString url = joinUrl(parentUrl, path);
        // A factory may come back here on the same thread for the URL it is opening; the pending
        // mark ends that recursion.
        if (pending.contains(url) || registry.count(url))
            return true;
        pending.insert(url);
        std::shared_ptr<IArchive> archive = accepting->createArchive(parent, path, url, implicit);
        if (archive)
            archive->setListener(this);
        pending.remove(url);
        // A factory that gives no archive registers nothing.
        if (!archive)
            return false;
        registry.emplace(url, RegisteredArchive{archive, pattern, excludedExtensions});
        return true;
    }

    QString resolveArchiveUrl(const QString& base, const std::shared_ptr<IArchive>& baseArchive, const QString& target,
                              const std::optional<QRegularExpression>& pattern, const QStringList& excluded)
    {
        if (target == base)
            return base;
        const QString rel = relativeUrlPath(base, target);
        if (const FileEntryPtr entry = baseArchive->fileEntry(rel)) {
            // Opened in passing, the nested archive takes over the name pattern and exclusions of
            // the archive around it.
            if (entry->isFile && addArchive(base, rel, pattern, excluded, true))
                return target;
            return base;
        }
        QString current = rel;
        QString parent = QFileInfo(current).path();
        // The path of "/" is "/" and that of "." is ".", so the walk stops when going up changes
        // nothing.
        while (parent != current) {
            const FileEntryPtr entry = baseArchive->fileEntry(parent);
            if (!entry) {
                current = parent;
                parent = QFileInfo(current).path();
                continue;
            }
            if (entry->isFile && addArchive(base, parent, pattern, excluded, true)) {
                const QString nested = joinUrl(base, parent);
                const RegisteredArchive registered = registeredArchive(nested);
                // addArchive also returns true for an archive still being opened, which is not in
                // the registry yet.
                if (!registered.archive)
                    return base;
                return resolveArchiveUrl(nested, registered.archive, target, pattern, excluded);
            }
            // The nearest existing ancestor is a folder or an ordinary file, so no archive can lie
            // between it and the target.
            return base;
        }
        return base;
    }

    // Looks for a registered archive at or above the URL, then lets resolveArchiveUrl go deeper
    // from there. Archives that no longer exist are dropped on the way.
    QString findArchiveUrl(const QString& url, int flags)
    {
        const Registry snapshot = copyRegistry();
        const QString normalized = normalizeUrl(url);
        QStringList invalid;
        const RegisteredArchive* containing = nullptr;
        QString containingUrl;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            const QString& key = it->first;
            if (key == normalized) {
                if (it->second.archive->exists(QString(""))) {
                    removeInvalid(invalid);
                    return key;
                }
                invalid.append(key);
            } else if (Url::isParentPathOf(Url::upperCaseDriveLetter(key), Url::upperCaseDriveLetter(normalized))) {
                if (it->second.archive->exists(QString(""))) {
                    // Points into the snapshot, which therefore has to live until the end of the
                    // method.
                    containing = &it->second;
                    containingUrl = key;
                    break;
                }
                invalid.append(key);
            }
        }
        // Has to come before resolving: addArchive takes a URL that is still registered as done,
        // and the dead archive would be used again.
        removeInvalid(invalid);
        if (containing)
            return resolveArchiveUrl(containingUrl, containing->archive, normalized, containing->namePattern,
                                     containing->excludedExtensions);
        // The empty result looks like the default archive's key, so callers go on with it only
        // under AllowDefaultArchive.
        if (flags & RegisteredArchivesOnly)
            return QString();
        const RegisteredArchive root = registeredArchive(QString(""));
        return resolveArchiveUrl(QString(""), root.archive, normalized, root.namePattern, root.excludedExtensions);
    }

    void removeInvalid(const QStringList& invalid)
    {
        if (invalid.isEmpty())
            return;
        // Held over the whole loop and taken again inside removeArchive, which the recursive mutex
        // allows. Slots connected directly run under it.
        QMutexLocker lock(&mutex);
        // Another thread may have removed a URL since the snapshot was taken; that one gets no
        // signal here.
        for (const QString& url : invalid)
            if (removeArchive(url))
                emit owner->urlRemoved(url);
    }

    // Removes the archive together with every registered archive that has it among its parents,
    // since those read through it. The default archive cannot be removed.
    bool removeArchive(const QString& url)
    {
        QMutexLocker lock(&mutex);
        if (url.isEmpty())
            return false;
        const auto found = registry.find(url);
        if (found == registry.end())
            return false;
        // This reference keeps the archive alive once its entry is erased, so the comparisons in
        // the loop stay valid.
        const std::shared_ptr<IArchive> removed = found->second.archive;
        for (auto it = registry.begin(); it != registry.end();) {
            bool nested = it->second.archive == removed;
            for (auto parent = it->second.archive ? it->second.archive->parentArchive() : nullptr; parent && !nested;
                 parent = parent->parentArchive())
                nested = parent == removed;
            if (nested && !it->first.isEmpty())
                it = registry.erase(it);
            else
                ++it;
        }
        return true;
    }

    // True means hidden. The tests run from the ignore pattern through the allowed and the
    // excluded extensions to the name pattern, and the flags choose which apply. Without an entry
    // only the ignore pattern counts. The lock covers just the reads of shared settings, as the
    // pattern and the exclusions belong to the caller.
    bool isFiltered(const FileEntryPtr& entry, const QString& url, const std::optional<QRegularExpression>& pattern,
                    const QStringList& excluded, int flags) const
    {
        bool hidden = false;
        {
            QMutexLocker lock(&mutex);
            if (!ignorePattern.pattern().isEmpty() && (flags & ApplyIgnorePattern)) {
                const QRegularExpressionMatch match = ignorePattern.match(url);
                hidden = match.hasMatch() && match.capturedLength() == url.size();
            }
        }
        if (!entry)
            return hidden;
        {
            QMutexLocker lock(&mutex);
            // An empty set allows every extension, and folders pass whatever the set holds.
            if (!allowedExtensions.isEmpty() && entry->isFile && (flags & ApplyExtensionFilters) && !hidden)
                hidden = !allowedExtensions.contains(entry->suffix.toLower());
        }
        if (!(flags & ApplyExtensionFilters))
            return hidden;
        if (!hidden)
            hidden = excluded.contains(entry->suffix.toLower());
        if (hidden || !pattern)
            return hidden;
        // The name pattern hides what it matches, and it is tried on the name without its suffix:
        // "tmp*" hides "tmp1.txt", but an entry without a suffix stays visible.
        if (!entry->suffix.isEmpty())
            return pattern->match(entry->name).hasMatch();
        return false;
    }

    // Archives know paths relative to themselves only, so the registry is searched for the
    // archive's URL to build the full one. An archive that is not registered leaves the URL empty,
    // and the path is passed on as it is.
    void archiveChanged(IArchive* archive, const QString& path) override
    {
        const Registry snapshot = copyRegistry();
        QString url("");
        for (const auto& [key, registered] : snapshot)
            if (registered.archive.get() == archive) {
                url = key;
                break;
            }
        emit owner->urlChanged(joinUrl(url, path));
    }

    // Used to emit the signals; the owner creates and deletes this object.
    ArchiveManager* owner;
    Registry registry;
    // URLs whose createArchive call is still running.
    QSet<QString> pending;
    QList<std::shared_ptr<IArchiveFactory>> factories;
    // An empty pattern ignores nothing.
    QRegularExpression ignorePattern{QString()};
    QSet<QString> allowedExtensions;
    // Recursive, because methods that hold it call others that lock it again, as addUrl does with
    // addArchive.
    mutable QRecursiveMutex mutex;
    // What addUrl registered, in that order; archives opened while resolving a URL are not listed.
    QStringList userUrls;
};

ArchiveManager::ArchiveManager()
    : d(new Impl(this))
{
}

ArchiveManager::~ArchiveManager()
{
    delete d;
}

ArchiveManager& ArchiveManager::instance()
{
    static ArchiveManager manager;
    return manager;
}

// Gives the form used for registry keys, so that spellings differing in the drive letter's case or
// in one slash at the end meet in the same entry.
QString ArchiveManager::normalizeUrl(const QString& url)
{
    if (url.isEmpty())
        return url;
    QString result = Url::upperCaseDriveLetter(url);
    // The query is taken off first so that a slash at the end of the path is found even when a
    // query follows it, and is put back at the end.
    const Url::QueryItems items = Url::getQueryItems(result);
    Url::setQuery(result, {});
    if (result.endsWith(u'/') && !result.endsWith(QStringLiteral("://")))
        result.chop(1);
    result = Url::upperCaseDriveLetter(result);
    Url::setQuery(result, items);
    return result;
}

QString ArchiveManager::joinUrl(const QString& base, const QString& child)
{
    if (base.isEmpty())
        return child;
    if (child == QStringLiteral("."))
        return base;
    QString preparedBase = Url::upperCaseDriveLetter(base);
    Url::removeQuery(preparedBase);
    QString preparedChild = Url::upperCaseDriveLetter(child);
    const Url::QueryItems items = Url::getQueryItems(preparedChild);
    Url::removeQuery(preparedChild);
    QString result = preparedChild.startsWith(u'/') || preparedBase.endsWith(QStringLiteral(":///"))
                         ? preparedBase + preparedChild
                         : preparedBase + u'/' + preparedChild;
    result = Url::upperCaseDriveLetter(result);
    Url::setQuery(result, items);
    return result;
}

// Holds the lock from the check to the signal, so the same URL is not announced twice by two
// threads.
bool ArchiveManager::addUrl(const QString& url, const QString& wildcard, const QStringList& excludedExtensions,
                            bool implicit)
{
    QMutexLocker lock(&d->mutex);
    const QString normalized = normalizeUrl(url);
    // For a URL that is registered already, even one opened while resolving, the filters of this
    // call have no effect and no signal is sent.
    if (d->registry.count(normalized))
        return true;
    // The parent is the default archive, so the factories receive the whole URL as the path.
    if (!d->addArchive(QString(""), normalized, makeNamePattern(wildcard), excludedExtensions, implicit))
        return false;
    d->userUrls.append(normalized);
    emit urlAdded(normalized);
    return true;
}

// An unknown URL is ignored. Archives nested in this one go with it, but the signal names only the
// URL itself.
void ArchiveManager::removeUrl(const QString& url)
{
    QMutexLocker lock(&d->mutex);
    const QString normalized = normalizeUrl(url);
    if (!d->registry.count(normalized))
        return;
    if (d->removeArchive(normalized)) {
        d->userUrls.removeOne(normalized);
        emit urlRemoved(normalized);
    }
}

QStringList ArchiveManager::registeredUrls() const
{
    QMutexLocker lock(&d->mutex);
    return d->userUrls;
}

void ArchiveManager::addArchiveFactory(const std::shared_ptr<IArchiveFactory>& factory)
{
    QMutexLocker lock(&d->mutex);
    d->factories.append(factory);
}

// The patterns are regular expressions, joined as alternatives: "a" and "b" become "a|b". They
// replace the earlier ones, and a single malformed pattern leaves nothing ignored, since the
// joined expression is then invalid.
void ArchiveManager::setIgnorePatterns(const QStringList& patterns)
{
    QMutexLocker lock(&d->mutex);
    QRegularExpression expression(patterns.join(u'|'));
    d->ignorePattern = expression.isValid() ? expression : QRegularExpression(QString());
}

// Adds to the earlier extensions. The first one added turns the filter on, and from then on files
// with other suffixes are hidden under ApplyExtensionFilters.
void ArchiveManager::addAllowedExtensions(const QStringList& extensions)
{
    QMutexLocker lock(&d->mutex);
    for (const QString& extension : extensions)
        d->allowedExtensions.insert(extension.toLower());
}

FileEntryPtr ArchiveManager::openFile(const QString& url, int flags) const
{
    if (url.isEmpty()) {
        // The empty URL stands for the root above all archives, which needs no lookup.
        auto root = FileEntryPtr::create();
        root->isRoot = true;
        return root;
    }
    const QString normalized = normalizeUrl(url);
    const QString archiveUrl = d->findArchiveUrl(normalized, flags);
    // An empty archive URL means either the default archive or that no registered one was found;
    // both need the caller's leave to go on.
    if (archiveUrl.isEmpty() && !(flags & AllowDefaultArchive))
        return {};
    const RegisteredArchive registered = d->registeredArchive(archiveUrl);
    // Another thread may have removed the archive since it was found.
    if (!registered.archive)
        return {};
    FileEntryPtr entry = registered.archive->fileEntry(relativeUrlPath(archiveUrl, normalized));
    if (!entry || d->isFiltered(entry, normalized, registered.namePattern, registered.excludedExtensions, flags))
        return {};
    // The archive sees just its own relative path, so the full URLs are filled in here.
    entry->setArchiveUrl(QString(archiveUrl));
    entry->setUrl(QString(normalized));
    return entry;
}

// Runs the whole lookup with its filters, so a hidden file counts as missing.
bool ArchiveManager::exists(const QString& url, int flags) const
{
    return !openFile(url, flags).isNull();
}

std::shared_ptr<QIODevice> ArchiveManager::openDevice(const QString& url, int flags) const
{
    if (url.isEmpty())
        return nullptr;
    const QString normalized = normalizeUrl(url);
    const QString archiveUrl = d->findArchiveUrl(normalized, flags);
    if (archiveUrl.isEmpty() && !(flags & AllowDefaultArchive))
        return nullptr;
    const RegisteredArchive registered = d->registeredArchive(archiveUrl);
    if (!registered.archive)
        return nullptr;
    const QString rel = relativeUrlPath(archiveUrl, normalized);
    // A missing entry is tested against the ignore pattern only; whether the path can be opened is
    // then up to the archive.
    if (d->isFiltered(registered.archive->fileEntry(rel), normalized, registered.namePattern,
                      registered.excludedExtensions, flags))
        return nullptr;
    return registered.archive->open(rel);
}

// Returns full URLs, which can be passed back to the other methods. The empty URL lists the
// outermost registered archives.
QStringList ArchiveManager::listFiles(const QString& url, int flags) const
{
    QStringList result;
    if (url.isEmpty()) {
        const Registry snapshot = d->copyRegistry();
        // The constructor adds this key and removeArchive refuses to drop it, so at finds it.
        const std::shared_ptr<IArchive> root = snapshot.at(QString("")).archive;
        for (const auto& [key, registered] : snapshot) {
            if (key.isEmpty())
                continue;
            const std::shared_ptr<IArchive> parent = registered.archive->parentArchive();
            // Archives inside other archives are left out here; they turn up when the archive
            // around them is listed.
            if ((!parent || parent == root) && !d->isFiltered({}, key, std::nullopt, {}, flags))
                result.append(key);
        }
        return result;
    }
    const QString normalized = normalizeUrl(url);
    const QString archiveUrl = d->findArchiveUrl(normalized, flags);
    if (archiveUrl.isEmpty() && !(flags & AllowDefaultArchive))
        return result;
    const RegisteredArchive registered = d->registeredArchive(archiveUrl);
    if (!registered.archive)
        return result;
    const QString rel = relativeUrlPath(archiveUrl, normalized);
    // A folder that is hidden itself lists nothing, whatever its children are.
    if (d->isFiltered(registered.archive->fileEntry(rel), normalized, registered.namePattern,
                      registered.excludedExtensions, flags))
        return result;
    for (const QString& name : registered.archive->listFiles(rel)) {
        const QString child = joinUrl(normalized, name);
        // Each child is looked up by its path inside the archive but matched against the ignore
        // pattern by its full URL.
        if (!d->isFiltered(registered.archive->fileEntry(joinPath(rel, name)), child, registered.namePattern,
                           registered.excludedExtensions, flags))
            result.append(child);
    }
    return result;
}

} // namespace Zelk::Archive
