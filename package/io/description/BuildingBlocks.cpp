/*
 * Adds objects to a package's content tree under fresh uids and free identifiers, and finds or
 * creates the folders they go into. Uids come from one shared counter plus the clock and are
 * tested against the uids collected from the package. ContentAppender keeps those uids and the
 * identifiers of each list between appends, so a series of additions walks the package once.
 * Separate helpers split package URLs, attach one listener per graph, and turn a boost::any into a
 * typed constant inside a union.
 */
#include "package/io/description/BuildingBlocks.h"

#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/io/description/ValueFromText.h"

#include <QDateTime>
#include <QRegularExpression>

#include <set>

namespace Zelk::QLMDataControl {

namespace Content = QLMData::Content;

namespace {

// Advances on every draw, so draws within the same second start from different numbers.
uint32_t s_uidCounter = 0;

uint32_t now()
{
    return uint32_t(QDateTime::currentSecsSinceEpoch());
}

// The uids of every content object (folders, graphs, resources ...) below root.
void collectContentUids(const Data::BaseObject* root, std::set<uint32_t>& uids)
{
    // An explicit stack replaces recursion. The casts are tested independently because one object
    // may match several of them: a group can contribute its own uid and also its content.
    std::vector<const Data::BaseObject*> pending{root};
    while (!pending.empty()) {
        const Data::BaseObject* object = pending.back();
        pending.pop_back();
        if (const auto* item = dynamic_cast<const Content::ContentObjectBase*>(object))
            uids.insert(item->uid.value());
        if (const auto* list = dynamic_cast<const Content::Content*>(object))
            for (const Data::BaseObject* child : *list)
                pending.push_back(child);
        if (const auto* group = dynamic_cast<const Content::Group*>(object))
            pending.push_back(&group->content);
    }
}

} // namespace

uint32_t drawUid(const std::function<bool(uint32_t)>& isTaken)
{
    uint32_t uid = now() + s_uidCounter++;
    // With clock 1000 and counter 5 the first try is 1005; if that is taken, the step is 1006 &
    // 0xFF = 238, giving 1243. A step of 0 only repeats the test, as the counter has moved on by
    // the next round. 0 is never returned.
    while (uid == 0 || isTaken(uid))
        uid += (now() + s_uidCounter++) & 0xFF;
    return uid;
}

namespace {

// The uids of every content object of the package that holds the list.
void collectPackageUids(const Content::Content& list, std::set<uint32_t>& uids)
{
    // The walk descends only through content lists and groups, so the package's content list is
    // passed in separately. A list outside any package is checked only against itself and what
    // lies below it.
    const Data::BaseObject* root = Data::findAncestor<Content::Package>(&list);
    collectContentUids(root ? root : static_cast<const Data::BaseObject*>(&list), uids);
    if (root)
        collectContentUids(&static_cast<const Content::Package*>(root)->content, uids);
}

} // namespace

uint32_t generatePackageUid(const Content::Content& list)
{
    // The whole package is walked on each call, and the uid is not reserved: it counts as taken
    // only once an object in the package carries it.
    std::set<uint32_t> uids;
    collectPackageUids(list, uids);
    return drawUid([&](uint32_t uid) { return uids.count(uid) != 0; });
}

uint32_t generateDependencyUid(const Content::Package& package)
{
    // Unique among the package's dependencies only; content uids are not consulted.
    std::set<uint32_t> uids;
    for (const Data::BaseObject* item : package.dependencies)
        uids.insert(static_cast<const Content::Dependency*>(item)->uid.value());
    return drawUid([&](uint32_t uid) { return uids.count(uid) != 0; });
}

void appendContentObject(Content::Content& list, Content::ContentObjectBase* child)
{
    // Builds a new appender, and so walks the package, for every child. For many children, keep
    // one ContentAppender instead.
    ContentAppender(list).append(child);
}

ContentAppender::ContentAppender(Content::Content& list)
    : m_list(list)
{
    // Both caches are snapshots. Objects that reach the package by another route afterwards are
    // unknown to this appender.
    names(list);
    collectPackageUids(list, m_uids);
}

ContentAppender::Names& ContentAppender::names(Content::Content& list)
{
    // A list is scanned at its first use only; after that, append keeps its set up to date.
    auto [it, fresh] = m_names.try_emplace(&list);
    if (fresh)
        for (const Data::BaseObject* item : list)
            it->second.identifiers.insert(static_cast<const Content::ContentObjectBase*>(item)->identifier.value());
    return it->second;
}

void ContentAppender::append(Content::ContentObjectBase* child)
{
    append(m_list, child);
}

// Any list may be given, but the uids were collected from the package of the constructor's list,
// so uniqueness holds only there. Only the child gets a new uid; objects already inside it keep
// theirs.
void ContentAppender::append(Content::Content& list, Content::ContentObjectBase* child)
{
    const uint32_t uid = drawUid([this](uint32_t candidate) { return m_uids.count(candidate) != 0; });
    m_uids.insert(uid);
    child->uid.setValueWithoutHistory(uid);
    Names& taken = names(list);
    const std::string base = child->identifier.value();
    std::string candidate = base;
    if (taken.identifiers.count(candidate)) {
        // Remembers the next number per base name, so repeated duplicates do not search again from
        // 1. With "a" taken, the next two become "a_1" and "a_2"; a suffixed name that already
        // exists is skipped.
        int& n = taken.nextSuffix.try_emplace(base, 1).first->second;
        do
            candidate = base + "_" + std::to_string(n++);
        while (taken.identifiers.count(candidate));
    }
    taken.identifiers.insert(candidate);
    child->identifier.setValueWithoutHistory(candidate);
    list.pushBackWithoutHistory(child);
}

Content::Content& findOrCreateParentFolder(Content::Content& list, const QStringList& segments,
                                           ContentAppender* appender)
{
    Content::Content* current = &list;
    // The last segment names the object itself and is not looked up: a, b, c walks a and b. An
    // empty or one-element list returns the starting list.
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        const std::string segment = segments[i].toStdString();
        Content::ContentObjectBase* found = nullptr;
        for (Data::BaseObject* item : *current) {
            auto* object = static_cast<Content::ContentObjectBase*>(item);
            if (object->identifier.value() == segment) {
                found = object;
                break;
            }
        }
        if (!found) {
            auto* group = Content::createGroup(segments[i], QString());
            // Going through the caller's appender keeps its uids and names in step with the new
            // folder.
            if (appender)
                appender->append(*current, group);
            else
                appendContentObject(*current, group);
            current = &group->content;
        } else if (auto* group = dynamic_cast<Content::Group*>(found)) {
            current = &group->content;
        } else {
            // A non-group object already holds this name, so the walk stops and the last folder
            // reached is returned.
            break;
        }
    }
    return *current;
}

std::optional<QStringList> parsePackageUrl(const QString& url)
{
    static const QString prefix = QStringLiteral("pkg:///");
    // The prefix match is case-sensitive. After the prefix, "a/b?x=1" gives a and b; nothing at
    // all gives one empty segment, which differs from nullopt.
    if (!url.startsWith(prefix))
        return std::nullopt;
    QString path = url.mid(prefix.size());
    const qsizetype end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        path.truncate(end);
    return path.split(QLatin1Char('/'));
}

CompiledGraphListener::CompiledGraphListener(Content::Graph* graph)
    : m_graph(graph)
{
}

CompiledGraphListener* CompiledGraphListener::get(Content::Graph* graph)
{
    // Looking first makes repeated calls return the same listener instead of adding another.
    if (CompiledGraphListener* existing = findCompiledGraphListener(graph))
        return existing;
    auto* listener = new CompiledGraphListener(graph);
    graph->addListener(listener);
    return listener;
}

CompiledGraphListener* findCompiledGraphListener(const Content::Graph* graph)
{
    for (const auto& entry : graph->listenerEntries())
        if (auto* listener = dynamic_cast<CompiledGraphListener*>(entry.listener.get()))
            return listener;
    return nullptr;
}

namespace {

// The constant of class C made from the value, as the union's alternative.
template <class C>
bool installConstant(Data::ContainerUnionBase& target, Content::SpotColorInfo& spot, const boost::any& value)
{
    using V = typename C::ValueType;
    // The unique_ptr frees the constant if a cast below throws; release hands it to the union only
    // once its value is set.
    auto constant = std::make_unique<C>();
    if constexpr (std::is_same_v<V, Data::Vec<float, 3>> || std::is_same_v<V, Data::Vec<float, 4>>) {
        // The pointer form of any_cast gives null on a mismatch, so a plain vector falls through
        // to the general path and leaves the spot colour ids as they were.
        if (const auto* colour = boost::any_cast<Data::Color<V>>(&value)) {
            constant->setValueWithoutHistory(colour->value);
            spot.spotColorBookId.setValueWithoutHistory(colour->spotColorBookId);
            spot.spotColorId.setValueWithoutHistory(colour->spotColorId);
            target.setValueWithoutHistory(constant.release());
            return true;
        }
    }
    // Throws boost::bad_any_cast when the value holds another type; the target has not been
    // touched by then.
    constant->setValueWithoutHistory(boost::any_cast<V>(value));
    target.setValueWithoutHistory(constant.release());
    return true;
}

} // namespace

template <class C>
bool setDefaultValueFromAny(Content::ParamInput* input, const boost::any& value)
{
    return installConstant<C>(input->defaultValue, input->spotColorInfo, value);
}

bool installValueByType(unsigned typeFlags, Data::ContainerUnionBase& target, Content::SpotColorInfo& spot,
                        const boost::any& value)
{
    // The flags must equal exactly one listed value: 1024 installs a Float3, while a combination
    // such as 3 returns false and changes nothing. A known flag with a value of the wrong type
    // throws instead of returning false.
    switch (typeFlags) {
    case 1:
    case 2048:
        return installConstant<Content::ConstantValueFloat4>(target, spot, value);
    case 2:
    case 256:
        return installConstant<Content::ConstantValueFloat1>(target, spot, value);
    case 4:
        return installConstant<Content::ConstantValueBool>(target, spot, value);
    case 16:
        return installConstant<Content::ConstantValueInt1>(target, spot, value);
    case 32:
        return installConstant<Content::ConstantValueInt2>(target, spot, value);
    case 64:
        return installConstant<Content::ConstantValueInt3>(target, spot, value);
    case 128:
        return installConstant<Content::ConstantValueInt4>(target, spot, value);
    case 512:
        return installConstant<Content::ConstantValueFloat2>(target, spot, value);
    case 1024:
        return installConstant<Content::ConstantValueFloat3>(target, spot, value);
    case 16384:
    case 32768:
        return installConstant<Content::ConstantValueString>(target, spot, value);
    default:
        return false;
    }
}

// The template's body is in this source file, so other sources can link only to the instantiations
// listed here; a further constant class needs its own line.
template bool setDefaultValueFromAny<Content::ConstantValueBool>(Content::ParamInput*, const boost::any&);
template bool setDefaultValueFromAny<Content::ConstantValueInt1>(Content::ParamInput*, const boost::any&);
template bool setDefaultValueFromAny<Content::ConstantValueInt2>(Content::ParamInput*, const boost::any&);
template bool setDefaultValueFromAny<Content::ConstantValueInt3>(Content::ParamInput*, const boost::any&);
template bool setDefaultValueFromAny<Content::ConstantValueInt4>(Content::ParamInput*, const boost::any&);
template bool setDefaultValueFromAny<Content::ConstantValueFloat1>(Content::ParamInput*, const boost::any&);
template bool setDefaultValueFromAny<Content::ConstantValueFloat2>(Content::ParamInput*, const boost::any&);
template bool setDefaultValueFromAny<Content::ConstantValueFloat3>(Content::ParamInput*, const boost::any&);
template bool setDefaultValueFromAny<Content::ConstantValueFloat4>(Content::ParamInput*, const boost::any&);
template bool setDefaultValueFromAny<Content::ConstantValueString>(Content::ParamInput*, const boost::any&);

} // namespace Zelk::QLMDataControl
