#pragma once

#include "data/object/NodeInstancePath.h"

#include <QByteArray>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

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

    // A record of either table.
    struct Output
    {
        std::int32_t uid = 0;
        // The object the output shows; empty once it is gone.
        Data::DataPointerBox<Data::BaseObject> object;
        std::uint32_t nodeUid = 0;
        // Demand count (output table) or -1 (input table).
        std::int32_t count = 0;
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
    // the node's one output). A node outside the data tree, or behind a broken instance path,
    // adds nothing.
    void addNode(const Data::NodeInstancePath& node, bool requested);
    void addGraph(Data::BaseObject* graph);
    // An output record for a graph-output target; returns its uid.
    std::int32_t addGraphOutput(Data::BaseObject* object, std::uint32_t nodeUid, std::int32_t count, std::uint8_t flags);
    // An input record (count -1, flags 0); returns its uid.
    std::int32_t addInput(Data::BaseObject* object, std::uint32_t nodeUid);

    // Whether some entry is not a node output: the whole graph is then rendered.
    bool hasGraphEntries() const;
    void clear();

    const std::list<std::unique_ptr<OutEntry>>& entries() const { return m_entries; }
    const std::list<SuppliedOutput>& suppliedOutputs() const { return m_suppliedOutputs; }
    const std::unordered_map<std::int32_t, Output>& outputs() const { return m_outputs; }
    const std::unordered_map<std::int32_t, Output>& inputs() const { return m_inputs; }
    const QByteArray& key() const { return m_key; }

private:
    static std::int32_t addRecord(std::unordered_map<std::int32_t, Output>& table, Data::BaseObject* object,
                                  std::uint32_t nodeUid, std::int32_t count, std::uint8_t flags);

    std::list<std::unique_ptr<OutEntry>> m_entries;
    std::list<SuppliedOutput> m_suppliedOutputs;
    std::unordered_map<std::int32_t, Output> m_outputs;
    std::unordered_map<std::int32_t, Output> m_inputs;
    QByteArray m_key;
};

} // namespace Zelk::Cooker
