#pragma once
// What earlier cooks of a graph resolved per object instance, kept for the next cook.

#include "cooker/parameters/InheritedValue.h"
#include "data/object/NodeInstancePath.h"

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Zelk::QLMDataControl {
class InvalidationContext;
}

namespace Zelk::Core {

// Results the cooker computed for instances of data objects, kept from one cook to the next
// of the same graph: the resolved base parameters of a compositing node instance, and for a
// graph-instance node the nodes inside that produce the instanced graph's outputs. Keys are
// object addresses (the object, then the graph-instance nodes leading to it): an entry stays
// filed under them after its objects are gone, until it is invalidated or the cache replaced.
class ObjectPathCache
{
public:
    using Box = Data::DataPointerBox<Data::BaseObject>;
    using Value = std::shared_ptr<Cooker::Detail::InheritedValueMap>;

    // An object seen through the graph-instance nodes that lead to its graph.
    struct Key
    {
        Key(Data::BaseObject* object, const std::vector<Box>* path = nullptr)
            : object(object)
            , path(path)
        {
        }
        // A node path's node and instance path (its other parts do not count).
        Key(const Data::NodeInstancePath& node)
            : object(node.node.get())
            , path(&node.instancePath)
        {
        }

        Data::BaseObject* object;
        const std::vector<Box>* path;
    };

    struct OutputSource
    {
        int outputUid = 0;
        Data::NodeInstancePath producer;
        int type = 0; // value type of the producer's output
    };
    using OutputSources = boost::container::small_vector<OutputSource, 4>;

    ObjectPathCache();
    ObjectPathCache(const ObjectPathCache& other);
    ObjectPathCache(ObjectPathCache&& other) noexcept;
    ObjectPathCache& operator=(ObjectPathCache&& other) noexcept;
    ObjectPathCache& operator=(const ObjectPathCache&) = delete;
    ~ObjectPathCache();

    Value find(const Key& key) const;
    // The value of the node producing that output of the graph instanced by the key's node.
    Value findByOutput(const Key& key, int outputUid) const;
    // Valid until the cache next changes; null when none is filed.
    const OutputSources* findOutputSources(const Key& key) const;
    void insert(const Key& key, Value value);
    void insertOutputSources(const Key& key, OutputSources sources);
    // Merges newer entries in; where both hold a key, the newer entry wins.
    void update(ObjectPathCache&& newer);
    // Removes the entries of root that the context's changed object concerns: every entry
    // when it is null or out of the data tree; for a graph, the entries whose top object lies
    // in it; for a compositing node, the entries whose instance path passes through it.
    void invalidate(const Box& root, const QLMDataControl::InvalidationContext& context);

    // Whether a found value may not be reused: one of its programs is marked volatile. An
    // empty value is not stale.
    static bool isEntryStale(const Value& value);

    bool empty() const;
    // Entries of both kinds.
    std::size_t size() const;

    // An ordered list of object addresses with the hash both levels of the cache use.
    using PointerPath = boost::container::small_vector<const Data::BaseObject*, 2>;
    struct PointerPathHash
    {
        std::size_t operator()(const PointerPath& path) const noexcept;
    };

private:
    struct ValueEntry
    {
        std::vector<Box> path;
        Value value;
    };
    struct SourcesEntry
    {
        std::vector<Box> path;
        OutputSources sources;
    };
    template <class Entry>
    struct RootEntry
    {
        Box root;
        std::unordered_map<PointerPath, Entry, PointerPathHash> byPath;
    };
    template <class Entry>
    using Table = std::unordered_map<PointerPath, RootEntry<Entry>, PointerPathHash>;

    Table<ValueEntry> values;
    Table<SourcesEntry> sources;
};

} // namespace Zelk::Core
