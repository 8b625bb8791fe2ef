#pragma once
// Text functions over URL values: plain paths or aliased URLs "<alias>://<path>[?query]".

#include <QList>
#include <QPair>
#include <QString>

// Text functions over URL values: plain paths or aliased URLs "<alias>://<path>[?query]".
// Nothing here encodes or decodes percent escapes; only the local-file conversions go through QUrl.
namespace Zelk::Core::Url {

using QueryItem = QPair<QString, QString>;
using QueryItems = QList<QueryItem>;

QString makeUrl(const QString& alias, const QString& path);
// Upper-cases a lower-case drive letter ("c:/x" -> "C:/x"), so that paths compare equal
// whatever case their drive letter was written in.
QString upperCaseDriveLetter(const QString& path);

QString getAlias(const QString& url);
int getAliasSeparatorPosition(const QString& url);
int getPathPosition(const QString& url);
bool hasAlias(const QString& url);
bool isAliasedUrl(const QString& url);
bool isFileUrl(const QString& url);
QString getPath(const QString& url);

bool hasQuery(const QString& url);
QString getUrlWithoutQuery(const QString& url);
void removeQuery(QString& url);
QueryItems getQueryItems(const QString& url);
QString getQueryValue(const QString& url, const QString& key);
void setQuery(QString& url, const QueryItems& items);

// Exact text comparisons; callers pass both sides through upperCaseDriveLetter first.
bool isParentPathOf(const QString& folder, const QString& path);
bool isSubPathOf(const QString& path, const QString& folder);

QString fromLocalFile(const QString& path);
QString toLocalFile(const QString& url);

} // namespace Zelk::Core::Url
