#pragma once
// One parsed node record with everything its kernel needs, rendered without reading it again.

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/nodes/NodeHeader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

class NodeImage;
class NodeRenderContext;

// A node's rows top to bottom, a band at a time, for a reader that takes them as they come
// instead of the node's whole result (a carried PNG file decoded as its reader advances).
class NodeRows {
public:
    virtual ~NodeRows() = default;
    // The next `rows` rows into rows [firstRow, firstRow + rows) of out (the node's width and
    // storage format); the node's error when they cannot be had.
    virtual EngineError read(NodeImage& out, uint32_t firstRow, uint32_t rows) = 0;
    // After the last row: the checks the node's render makes at its end.
    virtual EngineError finish() = 0;
    // Bytes from the start of the node's source piece that no later read looks at again.
    virtual std::size_t passed() const = 0;
    // Whether a read touches nothing but this reader and its source piece, so that another
    // input's rows may be read at the same time (a carried file's decode; not a chain's render).
    virtual bool readsAlone() const { return false; }
};

// How a node renders a band of its rows from a window of its one image input's rows: the band's
// rows and `radius` rows either side of them (edges that wrap take the rows round the column,
// the others repeat the edge row), `render` writing the band's rows (from row `first` of the
// result) from the window's (window.height() = rows.height() + 2 radius). With `sumAhead` a
// band's render carries sums on from the bands before it: every band is rendered, once, in
// order down the column (on a wrapping column either from row 0, after every input row was
// given to sumAhead top to bottom, or from row `radius`, rows [0, radius) last).
struct RowWindow {
    uint32_t input = 0;
    uint32_t radius = 0;
    bool wrap = false;
    std::function<void(const NodeImage& window, NodeImage& rows, uint32_t first)> render;
    std::function<void(const NodeImage& rows)> sumAhead;
};

// One parsed node record: everything its kernel needs, read and checked at handle creation.
// render runs on a scheduler thread and may use the engine's task arena for parallel rows;
// it never reads the record again.
class EngineNode {
public:
    explicit EngineNode(const NodeHeader& header) : header_(header) {}
    virtual ~EngineNode() = default;
    EngineNode(const EngineNode&) = delete;
    EngineNode& operator=(const EngineNode&) = delete;

    const NodeHeader& header() const { return header_; }
    // Value processors give a value instead of an image.
    virtual bool producesValue() const { return false; }
    // The tail piece of the linked graph whose pixels the node's render reads (a raw bitmap),
    // if any: the handle's last computation gives its pages back once no node reads the
    // node's result again.
    virtual std::optional<uint32_t> sourcePiece() const { return std::nullopt; }
    // Each texel of the result depends only on the texels at the same place of the node's
    // inputs (all at the node's size) and on parameters that do not depend on the place: the
    // node may render a band of rows at a time from bands of its inputs.
    virtual bool readsPointwise() const { return false; }
    // Each row of the result depends only on a window of rows of the node's one image input
    // (at the node's size and in its storage format) around the same row: the node may render
    // a band of rows at a time from windows of that input's rows (rowWindow).
    virtual bool readsRowWindows() const { return false; }
    // Its windows reach round the column's ends: the result's first rows need the input's
    // last, so that its rows cannot be given top to bottom as they are done.
    virtual bool rowWindowsWrap() const { return false; }
    // The window the node's parameters give, evaluated in its render's context (after its
    // function); none when they ask for a whole render after all.
    virtual std::optional<RowWindow> rowWindow(NodeRenderContext& context) const
    {
        (void)context;
        return std::nullopt;
    }
    // The node's result at that size as rows that come a band at a time, without a render of
    // the whole (null when the node cannot give them so); its function, if any, is not run.
    virtual std::unique_ptr<NodeRows> rowsAt(uint32_t width, uint32_t height) const
    {
        (void)width, (void)height;
        return nullptr;
    }
    // Every alpha value of the node's result is opaque, known before it renders from its kind
    // and settings and from the nodes it reads (`inputOpaque` says it of each): a carried file
    // without alpha, a node whose alpha is its input's. False when it cannot be known so.
    virtual bool opaqueAlpha(const std::function<bool(uint32_t node)>& inputOpaque) const
    {
        (void)inputOpaque;
        return false;
    }
    virtual EngineError render(NodeRenderContext& context) const = 0;

protected:
    NodeHeader header_;
};

using EngineNodes = std::vector<std::unique_ptr<EngineNode>>;

// Parses every node record of the graph; a damaged record or a kind this engine refuses
// gives status 3 and a message naming the node.
EngineError parseNodes(const LinkedGraph& graph, EngineNodes& nodes);

} // namespace Vornik::QuelmCpu
