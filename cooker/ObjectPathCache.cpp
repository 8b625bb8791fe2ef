/*
 * Keeps cook results in two tables, one for values and one for the producers of graph outputs,
 * both filed in two levels: by object address, then by the addresses of the instance nodes leading
 * to it. The same small templates look up, add, merge and invalidate in either table, so both
 * follow the same rules. A lookup by output goes through both: the sources name the producer,
 * whose own key then finds the value. Entries also hold boxes of their instance path, because
 * invalidation works on objects rather than bare addresses.
 */
#include "cooker/ObjectPathCache.h"

#include "control/qlm/controllers/graphs/InvalidationContext.h"

#include <algorithm>
#include <cstdint>

namespace Zelk::Core {

namespace {

using PointerPath = ObjectPathCache::PointerPath;
using Box = ObjectPathCache::Box;

PointerPath outerKey(const Data::BaseObject* object)
{
    return PointerPath{object};
}

// A null path and an empty path both give an empty key, so an object filed without a path is also
// found through an empty one.
PointerPath innerKey(const std::vector<Box>* path)
{
    PointerPath result;
    if (path) {
        result.reserve(path->size());
        for (const Box& box : *path)
            result.push_back(box.get());
    }
    return result;
}

// A key only points at its caller's path, so the entry needs a copy of its own that outlives the
// call.
std::vector<Box> copyPath(const std::vector<Box>* path)
{
    return path ? *path : std::vector<Box>{};
}

// Finds without adding: an unknown object and an unknown path under a known object both give null.
template <class Table>
auto* lookUp(const Table& table, const ObjectPathCache::Key& key)
{
    using Entry = typename std::remove_reference_t<decltype(table.begin()->second.byPath.begin()->second)>;
    // The typed null lets every return deduce the same pointer type.
    const Entry* none = nullptr;
    const auto root = table.find(outerKey(key.object));
    if (root == table.end())
        return none;
    const auto entry = root->second.byPath.find(innerKey(key.path));
    return entry == root->second.byPath.end() ? none : &entry->second;
}

template <class Table>
auto& rootEntry(Table& table, Data::BaseObject* object)
{
    auto [position, added] = table.try_emplace(outerKey(object));
    if (added)
        position->second.root = Box(object);
    return position->second;
}

// Moves into the target the older entries whose path it does not hold yet. With older paths A and
// B and target paths B and C, the target ends with the older A and its own B and C; the older B
// stays behind.
template <class Table>
void mergeInto(Table& target, Table& older)
{
    for (auto& [key, root] : older) {
        auto [position, added] = target.try_emplace(key);
        if (added)
            position->second.root = root.root;
        auto& byPath = position->second.byPath;
        // The next position is taken first because extract invalidates the iterator of the node it
        // removes. Extracting hands over the map node itself, so neither key nor entry is copied.
        for (auto entry = root.byPath.begin(); entry != root.byPath.end();) {
            const auto next = std::next(entry);
            if (!byPath.contains(entry->first))
                byPath.insert(root.byPath.extract(entry));
            entry = next;
        }
    }
}

// Tests each entry of one root against the context, using the stored boxes of its path. A root
// that was never filed is left alone, and a root may stay in the table with no entries.
template <class Table>
void invalidateIn(Table& table, const Box& root, const QLMDataControl::InvalidationContext& context)
{
    const auto found = table.find(outerKey(root.get()));
    if (found == table.end())
        return;
    auto& byPath = found->second.byPath;
    for (auto entry = byPath.begin(); entry != byPath.end();)
        entry = context.concernsInstance(root.get(), entry->second.path) ? byPath.erase(entry) : std::next(entry);
}

// Counts inner entries rather than roots, so a root emptied by invalidation adds nothing.
template <class Table>
std::size_t countEntries(const Table& table)
{
    std::size_t count = 0;
    for (const auto& [key, root] : table)
        count += root.byPath.size();
    return count;
}

} // namespace

std::size_t ObjectPathCache::PointerPathHash::operator()(const PointerPath& path) const noexcept
{
    // The 64-bit range hash of Boost: a golden-ratio combine step followed by a mix.
    std::uint64_t seed = 0;
    // Each pointer is mixed into the seed left by the previous one, so the order of the path
    // counts. An empty path skips the loop and hashes to 0. The unsigned arithmetic wraps on
    // overflow by definition.
    for (const Data::BaseObject* pointer : path) {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
        std::uint64_t x = seed + 0x9e3779b9ULL + address + (address >> 3);
        x ^= x >> 32;
        x *= 0xe9846af9b1a615dULL;
        x ^= x >> 32;
        x *= 0xe9846af9b1a615dULL;
        x ^= x >> 28;
        seed = x;
    }
    return static_cast<std::size_t>(seed);
}

ObjectPathCache::ObjectPathCache() = default;
ObjectPathCache::ObjectPathCache(const ObjectPathCache& other) = default;
ObjectPathCache::ObjectPathCache(ObjectPathCache&& other) noexcept
    : values(std::move(other.values))
    , sources(std::move(other.sources))
{
    // The standard leaves a moved-from map in an unspecified state; clearing guarantees that the
    // source cache is empty.
    other.values.clear();
    other.sources.clear();
}

ObjectPathCache& ObjectPathCache::operator=(ObjectPathCache&& other) noexcept
{
    // Without this test, assigning a cache to itself would clear its own entries below.
    if (this != &other) {
        sources = std::move(other.sources);
        values = std::move(other.values);
        other.values.clear();
        other.sources.clear();
    }
    return *this;
}

ObjectPathCache::~ObjectPathCache()
{
    sources.clear();
}

// Gives shared ownership, so a value in use survives the removal of its entry. An empty result
// means either that nothing is filed or that an empty value was; staleness is not tested here.
ObjectPathCache::Value ObjectPathCache::find(const Key& key) const
{
    const ValueEntry* entry = lookUp(values, key);
    return entry ? entry->value : Value();
}

// Takes the first source with that output uid. The result can be empty even when a source matches,
// since the producer's value is filed and invalidated separately.
ObjectPathCache::Value ObjectPathCache::findByOutput(const Key& key, int outputUid) const
{
    const OutputSources* list = findOutputSources(key);
    if (!list)
        return {};
    for (const OutputSource& source : *list)
        if (source.outputUid == outputUid)
            return find(Key(source.producer));
    return {};
}

const ObjectPathCache::OutputSources* ObjectPathCache::findOutputSources(const Key& key) const
{
    const SourcesEntry* entry = lookUp(sources, key);
    return entry ? &entry->sources : nullptr;
}

// GCC 12 reads the moves of a key held in its two inline pointers as reading past them (a false
// positive of its inlining); clang has no such warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
// Replaces a value already filed under the same object and path.
void ObjectPathCache::insert(const Key& key, Value value)
{
    auto& root = rootEntry(values, key.object);
    root.byPath.insert_or_assign(innerKey(key.path), ValueEntry{copyPath(key.path), std::move(value)});
}

void ObjectPathCache::insertOutputSources(const Key& key, OutputSources list)
{
    auto& root = rootEntry(sources, key.object);
    root.byPath.insert_or_assign(innerKey(key.path), SourcesEntry{copyPath(key.path), std::move(list)});
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void ObjectPathCache::update(ObjectPathCache&& newer)
{
    // The newer entries form the base and this cache's entries only fill the gaps, which is what
    // makes the newer ones win. The argument is left empty.
    ObjectPathCache working(std::move(newer));
    mergeInto(working.values, values);
    mergeInto(working.sources, sources);
    *this = std::move(working);
}

void ObjectPathCache::invalidate(const Box& root, const QLMDataControl::InvalidationContext& context)
{
    invalidateIn(values, root, context);
    invalidateIn(sources, root, context);
}

bool ObjectPathCache::isEntryStale(const Value& value)
{
    return value && Cooker::Detail::isStale(*value);
}

bool ObjectPathCache::empty() const
{
    return size() == 0;
}

std::size_t ObjectPathCache::size() const
{
    // An instance with both a value and output sources counts as 2.
    return countEntries(values) + countEntries(sources);
}

} // namespace Zelk::Core
