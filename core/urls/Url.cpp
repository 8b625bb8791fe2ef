/*
 * Splits and joins URL text by searching for its separators, with no check that the text is well
 * formed. The alias functions all rest on the first "://", and the query functions on the first
 * "?". A text without the separator counts as a plain path or as having no query, so callers need
 * no test beforehand. The folder comparisons work on whole path components.
 */
#include "core/urls/Url.h"

#include <QUrl>

namespace Zelk::Core::Url {

namespace {
const QString kAliasSeparator = QStringLiteral("://");
const QString kFileAlias = QStringLiteral("file");
constexpr QChar kQuerySeparator = u'?';
constexpr QChar kItemSeparator = u'&';
constexpr QChar kKeyValueSeparator = u'=';
} // namespace

QString makeUrl(const QString& alias, const QString& path)
{
    return alias + kAliasSeparator + path;
}

QString upperCaseDriveLetter(const QString& path)
{
    // A match at index 1 also proves the text is not empty, so front() may be called.
    if (path.indexOf(QStringLiteral(":/")) != 1 || !path.front().isLower())
        return path;
    QString result = path;
    result[0] = result[0].toUpper();
    return result;
}

QString getAlias(const QString& url)
{
    const int position = getAliasSeparatorPosition(url);
    return position < 0 ? QString() : url.left(position);
}

int getAliasSeparatorPosition(const QString& url)
{
    return int(url.indexOf(kAliasSeparator));
}

int getPathPosition(const QString& url)
{
    const int position = getAliasSeparatorPosition(url);
    return position < 0 ? -1 : position + int(kAliasSeparator.size());
}

bool hasAlias(const QString& url)
{
    return !getAlias(url).isEmpty();
}

bool isAliasedUrl(const QString& url)
{
    return !url.isEmpty() && hasAlias(url);
}

bool isFileUrl(const QString& url)
{
    return getAlias(url) == kFileAlias;
}

QString getPath(const QString& url)
{
    const QString withoutQuery = getUrlWithoutQuery(url);
    const int position = getPathPosition(withoutQuery);
    return position < 0 ? withoutQuery : withoutQuery.mid(position);
}

bool hasQuery(const QString& url)
{
    return url.contains(kQuerySeparator);
}

QString getUrlWithoutQuery(const QString& url)
{
    const qsizetype position = url.indexOf(kQuerySeparator);
    return position < 0 ? url : url.left(position);
}

void removeQuery(QString& url)
{
    url = getUrlWithoutQuery(url);
}

QueryItems getQueryItems(const QString& url)
{
    QueryItems items;
    const qsizetype position = url.indexOf(kQuerySeparator);
    if (position < 0 || position + 1 == url.size())
        return items;
    const QStringList parts = url.mid(position + 1).split(kItemSeparator, Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        const qsizetype equals = part.indexOf(kKeyValueSeparator);
        // Only the first "=" splits, so "b=2=3" gives the value "2=3". A part without "=", or
        // starting with it, becomes a key with an empty value.
        if (equals >= 1)
            items.append({part.left(equals), part.mid(equals + 1)});
        else
            items.append({part, QString()});
    }
    return items;
}

// The first of several equal keys wins. An absent key and a key without a value both give an empty
// text.
QString getQueryValue(const QString& url, const QString& key)
{
    for (const QueryItem& item : getQueryItems(url)) {
        if (item.first == key)
            return item.second;
    }
    return {};
}

void setQuery(QString& url, const QueryItems& items)
{
    removeQuery(url);
    if (items.isEmpty())
        return;
    url += kQuerySeparator;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            url += kItemSeparator;
        url += items[i].first + kKeyValueSeparator + items[i].second;
    }
}

bool isParentPathOf(const QString& folder, const QString& path)
{
    if (path == folder)
        return true;
    if (folder.endsWith(u'/'))
        return path.startsWith(folder);
    // The character after the folder must be a slash, else "C:/library/x" would count as inside
    // "C:/lib".
    return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == u'/';
}

bool isSubPathOf(const QString& path, const QString& folder)
{
    return isParentPathOf(folder, path);
}

QString fromLocalFile(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

QString toLocalFile(const QString& url)
{
    // QUrl gives an empty path for a URL that is not a local file, and that empty text is
    // returned.
    return upperCaseDriveLetter(QUrl(url, QUrl::TolerantMode).toLocalFile());
}

} // namespace Zelk::Core::Url
