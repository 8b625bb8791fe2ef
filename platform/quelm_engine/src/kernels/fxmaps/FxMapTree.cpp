/*
 * Supplies a quadrant's default slot words and validates a parsed tree before it is used. The
 * check first tests the root and every child index against the node list, which lets the walk that
 * follows index nodes without further tests. That walk starts at the root and rejects cycles and
 * excessive nesting, stopping at the first fault with a message in error.
 */
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapTree.h"

#include "platform/quelm_engine/src/EngineError.h"

#include <bit>

namespace Vornik::QuelmCpu {

namespace {

std::vector<int32_t> childrenOf(const FxTreeNode& node)
{
    switch (node.kind) {
    case FxTreeNode::Kind::Quadrant:
        // All four entries are returned whatever childCount says, so unused ones must still be -1
        // or a valid index.
        return {node.quadrant.children.begin(), node.quadrant.children.end()};
    case FxTreeNode::Kind::Switch:
        return node.select.children;
    case FxTreeNode::Kind::Iteration:
        return {node.iteration.first, node.iteration.second};
    }
    return {};
}

} // namespace

std::array<uint32_t, FxSlot::count> fxDefaultSlots()
{
    std::array<uint32_t, FxSlot::count> slots{};
    // Slots are raw 32-bit words, so 1.0f is stored by its bits, not converted to the integer 1.
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    for (uint32_t c = 0; c < 4; ++c)
        slots[FxSlot::colour + c] = one;
    slots[FxSlot::size] = one;
    slots[FxSlot::size + 1] = one;
    return slots;
}

bool FxMapTree::check(std::string& error) const
{
    const auto count = static_cast<int64_t>(nodes.size());
    if (root < -1 || root >= count) {
        error = formatText("the FX-map tree's root %d is not one of its %zu nodes", root, nodes.size());
        return false;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (int32_t child : childrenOf(nodes[i]))
            if (child < -1 || child >= count) {
                error = formatText("FX-map tree node %zu names the child %d of %zu nodes", i, child, nodes.size());
                return false;
            }
    if (root < 0)
        return true;

    // Depth-first without recursion: 0 unseen, 1 on the path, 2 done; height = the deepest
    // nesting below a node, itself included.
    std::vector<uint8_t> state(nodes.size(), 0);
    std::vector<uint32_t> height(nodes.size(), 0);
    struct Frame {
        int32_t node;
        std::vector<int32_t> children;
        std::size_t next = 0;
    };
    std::vector<Frame> path;
    path.push_back({root, childrenOf(nodes[std::size_t(root)])});
    state[std::size_t(root)] = 1;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next < frame.children.size()) {
            const int32_t child = frame.children[frame.next++];
            if (child < 0)
                continue;
            if (state[std::size_t(child)] == 1) {
                error = formatText("FX-map tree node %d contains itself", child);
                return false;
            }
            // A child in state 2 is not walked again: a node shared by several parents keeps its
            // computed height.
            if (state[std::size_t(child)] == 0) {
                state[std::size_t(child)] = 1;
                path.push_back({child, childrenOf(nodes[std::size_t(child)])});
            }
            // The push may have reallocated path, leaving frame dangling; looping back fetches it
            // afresh.
            continue;
        }
        // Every child is finished here, so its height is final. A leaf gets 0 + 1 = 1, and a chain
        // of 257 nodes reaches 257 and fails.
        uint32_t deepest = 0;
        for (int32_t child : frame.children)
            if (child >= 0)
                deepest = std::max(deepest, height[std::size_t(child)]);
        height[std::size_t(frame.node)] = deepest + 1;
        state[std::size_t(frame.node)] = 2;
        if (deepest + 1 > maxNesting) {
            error = formatText("the FX-map tree nests more than %u nodes deep", maxNesting);
            return false;
        }
        path.pop_back();
    }
    return true;
}

} // namespace Vornik::QuelmCpu
