#pragma once
// What one cook must produce: graphs and node outputs, supplied images, and their output uids.

#include "data/object/NodeInstancePath.h"

#include <QByteArray>
#include <QPointer>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

namespace Zelk::Core {
struct UVTileCoordinate;
}
namespace Zelk::Image::Core {
class CachedSurface;
}
namespace Zelk::QLMDataControl {
class GraphRenderCache;
}

namespace Zelk::Cooker {

// What one cook must produce: whole graphs or single node outputs (the entries), the node
// outputs supplied as finished images, and two tables that give every such output a small
// uid (1, 2, 3, ... per table, in insertion order) with what the render step needs of it.
class OutList
{
public:
    class OutEntry
    {
    public:
        enum Kind : int { GraphKind = 3, CompNodeKind = 4 };
        virtual int kind() const = 0;
        virtual ~OutEntry() = default;
    };

    // Every output of a graph.
    class GraphOut : public OutEntry
    {
    public:
        explicit GraphOut(Data::BaseObject* graph)
            : graph(graph)
        {
        }
        int kind() const override { return GraphKind; }
        Data::DataPointerBox<Data::BaseObject> graph;
    };

    // One output of a compositing node, seen through the instance nodes leading to it.
    class CompNodeOut : public OutEntry
    {
    public:
        CompNodeOut(Data::NodeInstancePath node, std::uint32_t outputUid, std::int32_t uid)
            : node(std::move(node))
            , outputUid(outputUid)
            , uid(uid)
        {
        }
        int kind() const override { return CompNodeKind; }
        Data::NodeInstancePath node;
        // The uid of a graph instance's output; 0 for the output of any other node.
        std::uint32_t outputUid;
        // The uid of its record in the output table.
        std::int32_t uid;
    };

    struct SuppliedOutput
    {
        Data::NodeInstancePath node;
        std::uint32_t outputUid = 0;
        std::int32_t uid = 0;
    };

    using BoundImage = std::shared_ptr<Image::Core::CachedSurface>;

    // A record of either table.
    struct Output
    {
        std::int32_t uid = 0;
        // The object the output shows: empty when its path named no live object, or once
        // the object is gone.
        Data::DataPointerBox<Data::BaseObject> object;
        // The object with the instance path it is seen through: two instances of one node
        // are two locators. Empty with object.
        Data::NodeInstancePath locator;
        std::uint32_t nodeUid = 0;
        // The image bound to an input; empty in the output table.
        BoundImage image;
        // Demand count taken from the render cache (output table) or -1 (input table).
        std::int32_t count = 0;
        // The render cache that shows the output, while it lives.
        QPointer<QLMDataControl::GraphRenderCache> renderCacheEntry;
        // Bit 0: requested.
        std::uint8_t flags = 0;
        // The output's value type is a boolean.
        bool asBool = false;
    };

    OutList();
    OutList(const OutList&) = delete;
    OutList& operator=(const OutList&) = delete;
    virtual ~OutList();

    // Adds the outputs of a compositing node to cook (each output of a graph instance, else
    // the node's one output), with the demand counts of their render caches (made when
    // missing), which get a new request stamp. A node outside the data tree, or behind a
    // broken instance path, adds nothing.
    void addNode(const Data::NodeInstancePath& node, bool requested);
    // Adds the outputs of a node whose images are given to the cook: a plain node binds the
    // image of its valid render cache, else the bitmap that stands for it (nodeBitmap).
    void addSuppliedNode(const Data::NodeInstancePath& node, const Core::UVTileCoordinate* tile);
    void addGraph(Data::BaseObject* graph);
    // An output record for a graph-output target, stamping its live render cache; returns
    // its uid.
    std::int32_t addGraphOutput(const Data::NodeInstancePath& path, std::uint32_t nodeUid,
                                QLMDataControl::GraphRenderCache* entry, std::int32_t count, std::uint8_t flags);
    // An input record (count -1, flags 0) bound to the image of the live, valid render cache;
    // returns its uid.
    std::int32_t addInput(const Data::NodeInstancePath& path, std::uint32_t nodeUid,
                          QLMDataControl::GraphRenderCache* entry);
    // An input record bound to the given image; returns its uid.
    std::int32_t addInputValue(const Data::NodeInstancePath& path, std::uint32_t nodeUid,
                               QLMDataControl::GraphRenderCache* entry, BoundImage image);

    // Whether some entry is not a node output: the whole graph is then rendered.
    bool hasGraphEntries() const;
    void clear();

    const std::list<std::unique_ptr<OutEntry>>& entries() const { return m_entries; }
    const std::list<SuppliedOutput>& suppliedOutputs() const { return m_suppliedOutputs; }
    const std::unordered_map<std::int32_t, Output>& outputs() const { return m_outputs; }
    const std::unordered_map<std::int32_t, Output>& inputs() const { return m_inputs; }
    const QByteArray& key() const { return m_key; }

private:
    static std::int32_t addRecord(std::unordered_map<std::int32_t, Output>& table, const Data::NodeInstancePath& path,
                                  std::uint32_t nodeUid, QLMDataControl::GraphRenderCache* entry, BoundImage image,
                                  std::int32_t count, std::uint8_t flags);
    // The node's controller uid (and its stamp when withStamp), then uid and stamp of the
    // controller of each live instance node of the path.
    void appendKey(const Data::NodeInstancePath& node, bool withStamp);

    std::list<std::unique_ptr<OutEntry>> m_entries;
    std::list<SuppliedOutput> m_suppliedOutputs;
    std::unordered_map<std::int32_t, Output> m_outputs;
    std::unordered_map<std::int32_t, Output> m_inputs;
    QByteArray m_key;
};

} // namespace Zelk::Cooker
