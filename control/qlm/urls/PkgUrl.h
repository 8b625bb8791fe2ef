/*
 * Offers package URL handling as static functions that work on a text passed in; an instance does
 * no more than carry one text. Segments are the editable form between parse and toString, and the
 * functions that set or remove query items go through them. fromObject and resolve connect URLs
 * with objects, the dependency id telling which open package is meant. Functions that hand back a
 * query value or a changed URL report failure by false and leave that text as it was.
 */
#pragma once
// Package URLs ("pkg:///a/b?dependency=<id>"): parsing, building and their one grammar scanner.

#include "data/object/SecuredObject.h"

#include <QList>
#include <QString>

#include <map>

namespace Zelk::Data {
class BaseObject;
}
namespace Zelk::QLMData::Content {
struct Package;
struct PackagesList;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

// Package URLs: "pkg:///", the identifiers from the package root to the object, and a
// query whose "dependency" item is the id of the open package holding the object. Nothing
// is escaped, so an identifier holding "/", "?" or "#" cannot be addressed. Queries of
// the last segment are the only ones read.
class PkgUrl
{
public:
    // Holds its own copies, so it can outlive the text it was read from.
    struct Segment
    {
        QString name;
        QString fragment; // null unless a "#" followed the name
        // One value per key, sorted by key, so the items' order in the text is lost when the URL
        // is written again.
        std::map<QString, QString> query;

        bool queryItem(const QString& key, QString& value) const;
        // The caller must keep "/", "?", "#", "&" and "=" out of key and value, as neither is
        // checked here.
        void setQueryItem(const QString& key, const QString& value) { query[key] = value; }
        bool removeQueryItem(const QString& key) { return query.erase(key) > 0; }
        void appendTo(QString& url) const;
    };
    using Segments = QList<Segment>;
    using ObjectBox = Data::DataPointerBox<Data::BaseObject>;
    using PackageBox = Data::DataPointerBox<QLMData::Content::Package>;

    // Takes the text as it is; isValid tells whether it follows the grammar.
    explicit PkgUrl(QString url = QString())
        : url(std::move(url))
    {
    }
    const QString& text() const { return url; }

    static const QString& prefix();
    static bool parse(const QString& url, Segments& segments);
    static bool compose(const Segments& segments, QString& url);
    static bool toString(const Segments& segments, QString& url);
    static bool isValid(const QString& url);

    static QString fromObject(const Data::BaseObject* object);
    // The box is empty when the text is no package URL, when no open package has the id or when
    // the path leads nowhere.
    static ObjectBox resolve(const Data::BaseObject* root, const QString& url);
    static PackageBox getPackage(const QString& url, const Data::DataPointerBox<QLMData::Content::PackagesList>& list);
    static QList<PackageBox> packagesWithFileUid(const QLMData::Content::PackagesList& list,
                                                 const std::string& fileUid);

    // 0 means that no id could be read, and getPackage treats it so.
    static unsigned int dependencyUid(const QString& url);
    static bool hasDependency(const QString& url);
    static bool setDependency(QString& url, unsigned int id);
    static void removeDependency(QString& url);
    static unsigned int getUid(const QString& url);
    static bool setUid(const QString& url, unsigned int uid, QString& out);
    static bool setUid(QString& url, unsigned int uid);
    static bool removeUid(const QString& url, QString& out);
    static bool removeUid(QString& url);

    static bool hasQueryItem(const QString& url, const QString& key);
    static bool queryItemValue(const QString& url, const QString& key, QString& value);
    static bool getQueryItemValue(const QString& url, const QString& key, QString& value)
    {
        return queryItemValue(url, key, value);
    }
    // Unlike queryItemValue, accepts text that is not a package URL.
    static bool queryItemValueByPattern(const QString& url, const QString& key, QString& value);
    static bool setQueryItem(const QString& url, const QString& key, const QString& value, QString& out);
    static bool setQueryItemInPlace(QString& url, const QString& key, const QString& value);
    static bool removeQueryItem(const QString& url, const QString& key, QString& out);
    static bool removeQueryItemInPlace(QString& url, const QString& key);
    static bool clearQuery(QString& url);

    static QString withoutPrefix(const QString& url);
    static void removePrefix(QString& url);
    static bool isValidSegment(const QString& text);
    static bool assignIfValidSegment(QString& target, const QString& text);

    static bool isSameOrChildPath(const QString& parent, const QString& url);
    static bool isSameOrChild(const QString& parent, const QString& url);
    // Changes url only when it is oldParent or lies below it, in the same package.
    static bool rebase(const QString& oldParent, const QString& newParent, QString& url);

private:
    QString url;
};

} // namespace Zelk::QLMDataControl
