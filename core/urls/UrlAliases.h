#pragma once
// Alias names mapped to folders: "<alias>://<path>" URLs into file paths and back.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Zelk::Core {

struct FilePathMgr;

// Maps alias names to folders: turns "<alias>://<path>" into file paths and back.
// Folders are stored as given and made absolute (from the current folder) when used.
class UrlAliases
{
public:
    // False, and no change, for an empty folder.
    bool add(const QString& alias, const QString& folder);
    // Definitions "<alias>://<folder>" in UTF-8; those without "://" or folder are skipped.
    void addDefinitions(const QList<QByteArray>& definitions);
    // Adds the other table's aliases that this table lacks.
    void merge(const UrlAliases& other);
    QStringList getAliases() const;
    QString getAliasPath(const QString& alias) const;
    // Whether the alias was in the table (as QHash::remove tells): no failure either way.
    bool remove(const QString& alias);

    // The local path of an aliased URL; any URL whose alias is not in the table comes back unchanged.
    QString resolveUrl(const QString& url) const;
    // The path as "<alias>://<rest>" under the alias with the longest folder holding it, else
    // the path as the policy stores it relative to the base folder. The flag tells whether
    // an alias was used.
    QString makeAliasedUrl(const QString& baseFolder, const QString& path,
                           const std::shared_ptr<FilePathMgr>& policy, bool* aliased) const;
    // The URL as stored beside the given file.
    QString makeRelativeToFile(const QString& filePath, const QString& url,
                               const std::shared_ptr<FilePathMgr>& policy) const;
    // The URL as an absolute path taken from the given file's folder.
    QString makeAbsoluteFromFile(const QString& filePath, const QString& url) const;

private:
    QHash<QString, QString> m_folders;
};

} // namespace Zelk::Core
