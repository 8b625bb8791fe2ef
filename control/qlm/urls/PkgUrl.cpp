/*
 * Reads, writes and compares package URLs and maps them to objects and back. One scanner,
 * scanSegments, holds the grammar: query lookups use its views straight from the text, while parse
 * copies them into segments that can be edited. A change to a query parses the text, edits the
 * last segment and composes the text again. Going from an object to its URL climbs the parents up
 * to the package; resolve walks back down by name, with the package list's entry table turning a
 * dependency id into an open package. Parent and child tests match the raw text with regular
 * expressions instead.
 */
#include "control/qlm/urls/PkgUrl.h"

#include "package/content/ContentQueries.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"

#include <QRegularExpression>

#include <cstdint>
#include <optional>

namespace Zelk::QLMDataControl {

using QLMData::Content::ContentObjectBase;
using QLMData::Content::Group;
using QLMData::Content::Package;
using QLMData::Content::PackagesList;

namespace {

const QString& separator()
{
    static const QString text = QStringLiteral("/");
    return text;
}

const QString& dependencyKey()
{
    static const QString text = QStringLiteral("dependency");
    return text;
}

const QString& uidKey()
{
    static const QString text = QStringLiteral("uid");
    return text;
}

// A set of the URL's delimiters, all of them below 64, as one bit each.
using Stops = std::uint64_t;

// Each character sets the bit of its own code, so "/" (47) sets bit 47. A character of code 64 or
// more cannot join a set, since the shift would leave the 64 bits.
constexpr Stops stopsOf(const char* set)
{
    Stops stops = 0;
    for (const char* p = set; *p; ++p)
        stops |= Stops(1) << *p;
    return stops;
}

constexpr Stops NameEnd = stopsOf("/?#");
constexpr Stops QueryPartEnd = stopsOf("/#?&=");
constexpr Stops FragmentEnd = stopsOf("/#");

// Reads up to the first character of the set, or the end.
QStringView readUntil(QStringView text, qsizetype& position, Stops stops)
{
    const qsizetype start = position;
    for (; position < text.size(); ++position) {
        const char16_t c = text[position].unicode();
        // The comparison with 64 must come before the shift, which is undefined for the code of a
        // letter. position stays on the delimiter, so the caller can tell which one ended the
        // text.
        if (c < 64 && ((stops >> c) & 1) != 0)
            break;
    }
    return text.mid(start, position - start);
}

// One segment of a URL as it stands in the text.
struct SegmentText
{
    // The views point into the scanned URL and must not outlive its text; parse makes copies of
    // them.
    QStringView name;
    QStringView query; // the items between "?" and the query's end
    QStringView fragment;
    // The flags let a segment without a name count when a "?" or "#" stood in its place, even with
    // nothing after it.
    bool sawQuery = false;
    bool sawFragment = false;
};

// Checks a query's items ("key=value" joined by "&", empty items allowed, no key empty)
// and moves past them.
bool skipQuery(QStringView text, qsizetype& position)
{
    // One item per round: "a=1&&b=2" passes with an empty item in the middle, while "a&b=1" fails
    // because a key needs its "=".
    for (;;) {
        const QStringView key = readUntil(text, position, QueryPartEnd);
        if (position < text.size() && text[position] == QLatin1Char('=')) {
            if (key.isEmpty())
                return false;
            ++position;
            // A value also ends at a second "=" or at a "?". In "a=b=c" the reading stops on the
            // second "=", and scanSegments then rejects the URL because neither "#" nor "/"
            // follows.
            readUntil(text, position, QueryPartEnd);
        } else if (!key.isEmpty()) {
            return false;
        }
        if (position < text.size() && text[position] == QLatin1Char('&')) {
            ++position;
            continue;
        }
        return true;
    }
}

// Walks the URL's segments in order, handing each one kept (a name, a query or a fragment)
// to found; false when the text is not a package URL. Nothing is copied: the lookups of a
// query item, which loading a package makes for every instance, cost no allocation.
template <class Found>
bool scanSegments(QStringView url, Found&& found)
{
    if (!url.startsWith(PkgUrl::prefix()))
        return false;
    qsizetype position = PkgUrl::prefix().size();
    for (;;) {
        if (position >= url.size())
            return true;
        SegmentText segment;
        segment.name = readUntil(url, position, NameEnd);
        if (position < url.size() && url[position] == QLatin1Char('?')) {
            segment.sawQuery = true;
            const qsizetype start = ++position;
            if (!skipQuery(url, position))
                return false;
            segment.query = url.mid(start, position - start);
        }
        if (position < url.size() && url[position] == QLatin1Char('#')) {
            segment.sawFragment = true;
            ++position;
            segment.fragment = readUntil(url, position, FragmentEnd);
        }
        if (!segment.name.isEmpty() || segment.sawQuery || segment.sawFragment)
            found(segment);
        if (position >= url.size())
            return true;
        // Anything but "/" here is a delimiter out of place, such as the second "#" of "a#b#c".
        if (url[position] != QLatin1Char('/'))
            return false;
        ++position;
    }
}

// Calls item(key, value) for each item of a checked query, in text order.
template <class Item>
void forEachQueryItem(QStringView query, Item&& item)
{
    for (QStringView part : query.tokenize(u'&')) {
        const qsizetype equals = part.indexOf(u'=');
        // An empty item has no "=", so indexOf gives -1 and the item is passed over.
        if (equals > 0)
            item(part.left(equals), part.mid(equals + 1));
    }
}

// The value of the key's first item in the query of the URL's last segment.
std::optional<QStringView> lastSegmentQueryItem(QStringView url, QStringView key)
{
    SegmentText last;
    bool any = false;
    if (!scanSegments(url, [&](const SegmentText& segment) {
            last = segment;
            any = true;
        }) ||
        !any)
        return std::nullopt;
    std::optional<QStringView> value;
    forEachQueryItem(last.query, [&](QStringView itemKey, QStringView itemValue) {
        // The first of several equal keys wins, as in parse, so both ways of reading agree.
        if (!value && itemKey == key)
            value = itemValue;
    });
    return value;
}

// Empty, non-decimal or overflowing text becomes 0, the same result dependencyUid and getUid give
// for an absent item.
unsigned int toUnsigned(QStringView text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    return ok ? value : 0;
}

// Parses and hands the last segment to the operation; false when there is none.
template <class Operation>
bool withLastSegment(const QString& url, PkgUrl::Segments& segments, Operation&& operation)
{
    if (!PkgUrl::parse(url, segments) || segments.isEmpty())
        return false;
    return operation(segments.last());
}

template <class Operation>
bool rewriteLastSegment(const QString& url, QString& out, Operation&& operation)
{
    PkgUrl::Segments segments;
    if (!withLastSegment(url, segments, operation))
        return false;
    return PkgUrl::toString(segments, out);
}

// Searches depth first and backs out of dead ends: when two elements share a name, the second is
// tried if the rest of the path fails below the first.
Data::BaseObject* resolvePath(Data::BaseObject* object, const PkgUrl::Segments& segments, qsizetype index)
{
    if (!object)
        return nullptr;
    if (index >= segments.size())
        return object;
    // A list uses up no segment, because the URL does not name the package. The packages are tried
    // with the same index in list order, and the first that holds the whole path wins.
    if (auto* list = dynamic_cast<PackagesList*>(object)) {
        for (Data::BaseObject* package : list->content)
            if (Data::BaseObject* found = resolvePath(package, segments, index))
                return found;
        return nullptr;
    }
    // An object without content cannot hold the next name, so a path that goes on below it fails
    // here.
    QLMData::Content::Content* content = QLMData::contentOf(object);
    if (!content)
        return nullptr;
    const std::string name = segments[index].name.toStdString();
    for (ContentObjectBase* element : content->elementsNamed(name))
        if (Data::BaseObject* found = resolvePath(element, segments, index + 1))
            return found;
    return nullptr;
}

// Accepts the list itself or an object somewhere below one, so resolve can find the entry table
// from either.
PackagesList* packagesListOf(const Data::BaseObject* root)
{
    if (auto* list = dynamic_cast<const PackagesList*>(root))
        return const_cast<PackagesList*>(list);
    return root ? Data::findAncestor<PackagesList>(root->parent()) : nullptr;
}

// Text that is no package URL, or has no dependency, comes back unchanged, so the callers need no
// check of their own.
QString withoutDependency(const QString& url)
{
    QString out;
    return PkgUrl::removeQueryItem(url, dependencyKey(), out) ? out : url;
}

} // namespace

bool PkgUrl::Segment::queryItem(const QString& key, QString& value) const
{
    const auto it = query.find(key);
    if (it == query.end())
        return false;
    value = it->second;
    return true;
}

// Items are written in key order, the order of the map, and an empty fragment is left out together
// with its "#".
void PkgUrl::Segment::appendTo(QString& url) const
{
    url += name;
    if (!query.empty()) {
        url += QLatin1Char('?');
        bool first = true;
        for (const auto& [key, value] : query) {
            if (!first)
                url += QLatin1Char('&');
            first = false;
            url += key + QLatin1Char('=') + value;
        }
    }
    if (!fragment.isEmpty())
        url += QLatin1Char('#') + fragment;
}

const QString& PkgUrl::prefix()
{
    static const QString text = QStringLiteral("pkg:///");
    return text;
}

bool PkgUrl::parse(const QString& url, Segments& segments)
{
    segments.clear();
    return scanSegments(url, [&segments](const SegmentText& text) {
        Segment segment;
        segment.name = text.name.toString();
        forEachQueryItem(text.query, [&segment](QStringView key, QStringView value) {
            segment.query.emplace(key.toString(), value.toString()); // the first occurrence wins
        });
        if (text.sawFragment)
            segment.fragment = text.fragment.isEmpty() ? QLatin1String("") : text.fragment.toString();
        segments.append(segment);
    });
}

// Drops what url held before, and puts "/" only between segments because the prefix already ends
// with one.
bool PkgUrl::compose(const Segments& segments, QString& url)
{
    url = prefix();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            url += separator();
        segments[i].appendTo(url);
    }
    return true;
}

bool PkgUrl::toString(const Segments& segments, QString& url)
{
    QString text;
    if (!compose(segments, text))
        return false;
    url = text;
    return true;
}

// Checks the grammar alone: the path need not lead to an object, and the bare prefix passes.
bool PkgUrl::isValid(const QString& url)
{
    Segments segments;
    return parse(url, segments);
}

// Climbs to the nearest package, putting each identifier in front of those found so far. Parents
// that are not content elements are passed over, so an object inside an element gets the element's
// URL. The result is empty for null, for an object in no package and for a package that its table
// has no entry for.
QString PkgUrl::fromObject(const Data::BaseObject* object)
{
    if (!object)
        return QString();
    Segments segments;
    for (auto* current = const_cast<Data::BaseObject*>(object); current; current = current->parent()) {
        if (auto* package = dynamic_cast<Package*>(current)) {
            const PackageBox box(package);
            PackageEntryTable* table = getPackageEntryTableOfPackage(box);
            if (table) {
                PackageEntry* entry = table->getEntryByPackage(box);
                if (!entry)
                    return QString();
                if (segments.isEmpty())
                    segments.append(Segment());
                segments.last().setQueryItem(dependencyKey(), QString::number(static_cast<uint>(entry->getId())));
            }
            QString url;
            compose(segments, url);
            return url;
        }
        if (auto* element = dynamic_cast<ContentObjectBase*>(current)) {
            Segment segment;
            segment.name = QString::fromStdString(element->identifier.value());
            segments.prepend(segment);
        }
    }
    return QString();
}

// With a dependency, root only serves to find the package list, and the path is followed in the
// package of that id. Without one, the path is followed from root itself.
PkgUrl::ObjectBox PkgUrl::resolve(const Data::BaseObject* root, const QString& url)
{
    Segments segments;
    if (!parse(url, segments) || segments.isEmpty())
        return ObjectBox();
    QString dependency;
    if (!segments.last().queryItem(dependencyKey(), dependency))
        return ObjectBox(resolvePath(const_cast<Data::BaseObject*>(root), segments, 0));
    PackagesList* list = packagesListOf(root);
    if (!list)
        return ObjectBox();
    PackageEntry* entry = getPackageEntryTable(*list).getEntryById(static_cast<int>(toUnsigned(dependency)));
    if (!entry || !entry->getPackage())
        return ObjectBox();
    Package* package = entry->getPackage().get();
    // Reverses the nameless segment that fromObject writes for a package; resolvePath would look
    // for an element with an empty identifier instead.
    if (segments.size() == 1 && segments.first().name.isEmpty())
        return ObjectBox(package);
    return ObjectBox(resolvePath(package, segments, 0));
}

PkgUrl::PackageBox PkgUrl::getPackage(const QString& url, const Data::DataPointerBox<PackagesList>& list)
{
    if (!list)
        return PackageBox();
    const auto byDependency = [&list](const QString& text) -> PackageBox {
        const unsigned int id = dependencyUid(text);
        if (id == 0)
            return PackageBox();
        PackageEntry* entry = getPackageEntryTable(list).getEntryById(static_cast<int>(id));
        return entry ? entry->getPackage() : PackageBox();
    };
    if (PackageBox package = byDependency(url))
        return package;
    // A URL without a dependency is resolved by its path. The object found then yields a URL that
    // carries its package's id, and that id goes through the same lookup.
    const ObjectBox found = resolve(list.get(), url);
    if (!found)
        return PackageBox();
    return byDependency(fromObject(found.get()));
}

QList<PkgUrl::PackageBox> PkgUrl::packagesWithFileUid(const PackagesList& list, const std::string& fileUid)
{
    QList<PackageBox> result;
    for (Data::BaseObject* child : list.content) {
        // The cast relies on the list holding nothing but packages.
        auto* package = static_cast<Package*>(child);
        if (package->fileUID.value() == fileUid)
            result.append(PackageBox(package));
    }
    return result;
}

unsigned int PkgUrl::dependencyUid(const QString& url)
{
    const std::optional<QStringView> value = lastSegmentQueryItem(url, dependencyKey());
    return value ? toUnsigned(*value) : 0;
}

// Asks for the item, not for a usable id: "dependency=" counts here, while dependencyUid gives 0
// for it.
bool PkgUrl::hasDependency(const QString& url)
{
    return hasQueryItem(url, dependencyKey());
}

// Replaces an id already there. Fails on the bare prefix, which has no segment to take the item.
bool PkgUrl::setDependency(QString& url, unsigned int id)
{
    return setQueryItemInPlace(url, dependencyKey(), QString::number(id));
}

void PkgUrl::removeDependency(QString& url)
{
    if (hasDependency(url))
        removeQueryItemInPlace(url, dependencyKey());
}

unsigned int PkgUrl::getUid(const QString& url)
{
    const std::optional<QStringView> value = lastSegmentQueryItem(url, uidKey());
    return value ? toUnsigned(*value) : 0;
}

bool PkgUrl::setUid(const QString& url, unsigned int uid, QString& out)
{
    return setQueryItem(url, uidKey(), QString::number(uid), out);
}

bool PkgUrl::setUid(QString& url, unsigned int uid)
{
    return setQueryItemInPlace(url, uidKey(), QString::number(uid));
}

bool PkgUrl::removeUid(const QString& url, QString& out)
{
    return removeQueryItem(url, uidKey(), out);
}

bool PkgUrl::removeUid(QString& url)
{
    return removeQueryItemInPlace(url, uidKey());
}

bool PkgUrl::hasQueryItem(const QString& url, const QString& key)
{
    return lastSegmentQueryItem(url, key).has_value();
}

bool PkgUrl::queryItemValue(const QString& url, const QString& key, QString& value)
{
    const std::optional<QStringView> found = lastSegmentQueryItem(url, key);
    if (!found)
        return false;
    value = found->toString();
    return true;
}

// Works on the raw text and takes everything after the first "?" as the query, so
// "x?uid=2&dependency=7" gives "7" for dependency. The key is escaped to match literally, and
// value is left alone when nothing matches.
bool PkgUrl::queryItemValueByPattern(const QString& url, const QString& key, QString& value)
{
    const QRegularExpression pattern(
        QStringLiteral("^[^\\?]*\\?(?:[^&]*&)*%1=([^&]*)").arg(QRegularExpression::escape(key)));
    const QRegularExpressionMatch match = pattern.match(url);
    if (!match.hasMatch())
        return false;
    value = match.captured(1);
    return true;
}

bool PkgUrl::setQueryItem(const QString& url, const QString& key, const QString& value, QString& out)
{
    return rewriteLastSegment(url, out, [&](Segment& last) {
        last.setQueryItem(key, value);
        return true;
    });
}

bool PkgUrl::setQueryItemInPlace(QString& url, const QString& key, const QString& value)
{
    return setQueryItem(url, key, value, url);
}

// Also false when the key is not there, in which case out keeps its old text.
bool PkgUrl::removeQueryItem(const QString& url, const QString& key, QString& out)
{
    return rewriteLastSegment(url, out, [&key](Segment& last) { return last.removeQueryItem(key); });
}

bool PkgUrl::removeQueryItemInPlace(QString& url, const QString& key)
{
    return removeQueryItem(url, key, url);
}

// Only the last segment loses its items; its fragment and the queries of earlier segments stay.
bool PkgUrl::clearQuery(QString& url)
{
    return rewriteLastSegment(url, url, [](Segment& last) {
        last.query.clear();
        return true;
    });
}

QString PkgUrl::withoutPrefix(const QString& url)
{
    return url.startsWith(prefix()) ? url.mid(prefix().size()) : url;
}

void PkgUrl::removePrefix(QString& url)
{
    if (url.startsWith(prefix()))
        url.remove(0, prefix().size());
}

// Refuses the characters of NameEnd, which would end the name early when the URL is read back. The
// two sets must stay in step.
bool PkgUrl::isValidSegment(const QString& text)
{
    return !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('?')) && !text.contains(QLatin1Char('#'));
}

bool PkgUrl::assignIfValidSegment(QString& target, const QString& text)
{
    if (!isValidSegment(text))
        return false;
    target = text;
    return true;
}

bool PkgUrl::isSameOrChildPath(const QString& parent, const QString& url)
{
    const QRegularExpression pattern(QStringLiteral("^%1(/[^\\?]*)?(\\?.*)?$").arg(QRegularExpression::escape(parent)));
    return pattern.match(url).hasMatch();
}

bool PkgUrl::isSameOrChild(const QString& parent, const QString& url)
{
    if (!isSameOrChildPath(withoutDependency(parent), url))
        return false;
    QString urlDependency;
    QString parentDependency;
    // Both texts start empty and stay so when the item is missing, so two URLs without a
    // dependency agree.
    queryItemValueByPattern(url, dependencyKey(), urlDependency);
    queryItemValueByPattern(parent, dependencyKey(), parentDependency);
    return urlDependency == parentDependency;
}

bool PkgUrl::rebase(const QString& oldParent, const QString& newParent, QString& url)
{
    if (!isSameOrChild(oldParent, url))
        return false;
    url.replace(withoutDependency(oldParent), withoutDependency(newParent), Qt::CaseSensitive);
    return true;
}

} // namespace Zelk::QLMDataControl
