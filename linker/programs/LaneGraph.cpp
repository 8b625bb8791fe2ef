#include "linker/programs/LaneGraph.h"

#include "linker/core/RowOpcodes.h"

#include <algorithm>

namespace Dyx::Linker::Detail {

void LaneGraph::reset(std::span<const Vuv::ParameterEntry> rows, bool mainFunction)
{
    m_rows = rows;
    m_main = mainFunction;
    m_variableSlotEnd = 0;
    m_usesGenerator = false;
    m_nodes.clear();
    m_nodes.resize(rows.size() * 4);
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        m_nodes[i].rowIndex = uint32_t(i / 4);
        m_nodes[i].lane = uint32_t(i % 4);
    }
}

uint32_t LaneGraph::inputRow(uint32_t row, size_t k) const
{
    const auto& refs = m_rows[row].references;
    if (k >= refs.size() || refs[k] < 0 || uint32_t(refs[k]) >= row)
        return NoRow;
    return uint32_t(refs[k]);
}

uint32_t LaneGraph::inputComponents(uint32_t row, size_t k) const
{
    const uint32_t source = inputRow(row, k);
    return source == NoRow ? 0 : Vuv::componentCount(m_rows[source].valueType);
}

void LaneGraph::inputPicks(LaneNode& node, std::vector<InputPick>& out)
{
    const uint32_t r = node.rowIndex;
    const uint32_t l = node.lane;
    const Vuv::ParameterEntry& row = m_rows[r];
    const size_t count = row.references.size();
    auto laneOf = [&](size_t k, uint32_t lane) { out.push_back({inputRow(r, k), lane}); };
    auto allOf = [&](size_t k) {
        const uint32_t c = inputComponents(r, k);
        for (uint32_t i = 0; i < c; ++i)
            laneOf(k, i);
    };

    switch (row.kind) {
    case RowOp::StoreClass1:
    case RowOp::StoreClass2:
    case RowOp::StoreClass3: {
        const uint32_t c = Vuv::componentCount(row.valueType);
        for (uint32_t i = 0; i < c; ++i)
            laneOf(0, i);
        break;
    }
    case RowOp::Select:
        laneOf(0, 0);
        laneOf(1, l);
        laneOf(2, l);
        break;
    case RowOp::Unused10:
        break;
    case RowOp::Cross: {
        // The components the lane's two products read; lanes past the cross product of
        // the xyz (or xy) parts are zero.
        const uint32_t c = Vuv::componentCount(row.valueType);
        if (c == 2 && l == 0) {
            laneOf(0, 0), laneOf(1, 1), laneOf(0, 1), laneOf(1, 0);
        } else if (c >= 3 && l < 3) {
            const uint32_t a = (l + 1) % 3, b = (l + 2) % 3;
            laneOf(0, a), laneOf(1, b), laneOf(0, b), laneOf(1, a);
        }
        break;
    }
    case RowOp::Loop:
        if (l == 0) {
            const size_t before = out.size();
            allOf(0);
            node.loopInitCount = uint32_t(out.size() - before);
            if (inputRow(r, 1) != NoRow) {
                laneOf(1, 0);
                node.loopHasExit = true;
            }
        }
        laneOf(2, l);
        break;
    case RowOp::Sequence: {
        size_t last = count;
        for (size_t k = count; k-- > 0;)
            if (inputRow(r, k) != NoRow) {
                last = k;
                break;
            }
        if (last == count) {
            out.push_back({NoRow, 0});
            break;
        }
        for (size_t k = 0; k < last; ++k)
            allOf(k);
        laneOf(last, l);
        break;
    }
    case RowOp::Construct2:
    case RowOp::Construct3:
    case RowOp::Construct4: {
        uint32_t before = 0;
        for (size_t k = 0; k < count; ++k) {
            if (inputRow(r, k) == NoRow)
                continue;
            const uint32_t c = inputComponents(r, k);
            if (l < before + c) {
                laneOf(k, l - before);
                return;
            }
            before += c;
        }
        out.push_back({NoRow, 0});
        break;
    }
    case RowOp::Swizzle:
        laneOf(0, (row.value[0] >> (2 * l)) & 3u);
        break;
    case RowOp::Multiply: {
        const uint32_t a = inputComponents(r, 0), b = inputComponents(r, 1);
        const bool both = inputRow(r, 0) != NoRow && inputRow(r, 1) != NoRow;
        if (both && a == 1 && b > 1)
            laneOf(0, 0), laneOf(1, l);
        else if (both && a >= 2 && b == 1)
            laneOf(0, l), laneOf(1, 0);
        else
            laneOf(0, l), laneOf(1, l);
        break;
    }
    case RowOp::Dot:
        if (inputRow(r, 0) == NoRow) {
            out.push_back({NoRow, 0});
            break;
        }
        for (uint32_t i = 0; i < inputComponents(r, 0); ++i)
            laneOf(0, i), laneOf(1, i);
        break;
    case RowOp::Atan2:
    case RowOp::SampleGray:
        laneOf(0, 0), laneOf(0, 1);
        break;
    case RowOp::Cartesian:
        if (l == 0)
            laneOf(0, 0), laneOf(1, 0);
        else
            out.push_back({r, 0});
        break;
    case RowOp::Lerp:
        laneOf(0, l), laneOf(1, l), laneOf(2, 0);
        break;
    case RowOp::Random:
        laneOf(0, l);
        m_usesGenerator = true;
        break;
    case RowOp::SampleColor:
        if (l == 0)
            laneOf(0, 0), laneOf(0, 1);
        else
            out.push_back({r, 0});
        break;
    default:
        for (size_t k = 0; k < count; ++k)
            laneOf(k, l);
        break;
    }
}

LaneNode* LaneGraph::resolve(const InputPick& pick)
{
    if (pick.row >= m_rows.size() || pick.lane > 3 || pick.lane >= Vuv::componentCount(m_rows[pick.row].valueType))
        return nullptr;
    return &node(pick.row, pick.lane);
}

LaneNode* LaneGraph::buildLane(uint32_t row, uint32_t lane)
{
    LaneNode* root = resolve({row, lane});
    if (!root || root->row)
        return root;

    // Built without recursion: a block may hold tens of thousands of chained rows.
    struct Frame
    {
        LaneNode* node;
        std::vector<InputPick> picks;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    auto start = [&](LaneNode* n) {
        n->row = &m_rows[n->rowIndex];
        Frame frame{n, {}, 0};
        inputPicks(*n, frame.picks);
        stack.push_back(std::move(frame));
    };
    start(root);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.picks.size()) {
            LaneNode* input = resolve(frame.picks[frame.next]);
            if (input && !input->row) {
                start(input);
                continue;
            }
            frame.node->inputs.push_back(input);
            if (input)
                input->users.push_back(frame.node);
            ++frame.next;
            continue;
        }
        LaneNode& done = *frame.node;
        const Vuv::ParameterEntry& r = *done.row;
        if (r.kind == RowOp::LoadClass3 || r.kind == RowOp::StoreClass3) {
            // Every component of the variable is read or written (snapshots, stores), so
            // temporaries start after all of them, not only after the lanes in use.
            const uint32_t end = (r.value[0] & 0xFFFFu) + std::max(Vuv::componentCount(r.valueType), done.lane + 1);
            m_variableSlotEnd = std::max(m_variableSlotEnd, end);
        }
        // Only where the opcode's results are exactly the row's lanes (2 and 4).
        const uint32_t results = r.kind == RowOp::Cartesian ? 2 : r.kind == RowOp::SampleColor ? 4 : 0;
        if (results != 0 && Vuv::componentCount(r.valueType) == results && done.lane == 0 && m_main
            && done.rowIndex + 1 == m_rows.size())
            done.directOutput = true;
        stack.pop_back();
    }
    return root;
}

void LaneGraph::markFrom(LaneNode* head, int32_t mark)
{
    std::vector<LaneNode*> stack{head};
    while (!stack.empty()) {
        LaneNode* x = stack.back();
        stack.pop_back();
        if (!x || x->mark == mark)
            continue;
        x->mark = mark;
        stack.insert(stack.end(), x->inputs.begin(), x->inputs.end());
    }
}

void LaneGraph::clearMarks(LaneNode* from)
{
    // Everything below a node with mark 0 carries mark 0 already.
    std::vector<LaneNode*> stack{from};
    while (!stack.empty()) {
        LaneNode* x = stack.back();
        stack.pop_back();
        if (!x || x->mark == 0)
            continue;
        x->mark = 0;
        stack.insert(stack.end(), x->inputs.begin(), x->inputs.end());
    }
}

void LaneGraph::collectEscaping(LaneNode* head, int32_t mark, std::vector<LaneNode*>& hoisted)
{
    std::vector<std::pair<LaneNode*, size_t>> stack;
    auto enter = [&](LaneNode* x) {
        if (!x || x->mark == 0)
            return;
        const bool escapes = std::any_of(x->users.begin(), x->users.end(),
                                         [&](const LaneNode* user) { return user && user->mark != mark; });
        if (escapes) {
            if (!x->listed) {
                x->listed = true;
                hoisted.push_back(x);
            }
            clearMarks(x);
            return;
        }
        stack.emplace_back(x, 0);
    };
    enter(head);
    while (!stack.empty()) {
        auto& [x, next] = stack.back();
        if (next < x->inputs.size()) {
            LaneNode* input = x->inputs[next++];
            enter(input);
            continue;
        }
        x->mark = 0;
        stack.pop_back();
    }
}

void LaneGraph::hoistAt(LaneNode* select, int32_t& marker)
{
    auto& inputs = select->inputs;
    if (inputs.size() < 3)
        return;
    LaneNode* thenHead = inputs[inputs.size() - 2];
    LaneNode* otherHead = inputs.back();
    if (!thenHead || !otherHead)
        return;
    std::vector<LaneNode*> hoisted;
    for (LaneNode* head : {thenHead, otherHead}) {
        ++marker;
        select->mark = marker;
        markFrom(head, marker);
        collectEscaping(head, marker, hoisted);
    }
    if (thenHead == otherHead && !thenHead->listed) {
        thenHead->listed = true;
        hoisted.push_back(thenHead);
    }
    for (LaneNode* x : hoisted)
        x->listed = false;
    LaneNode* condition = inputs.front();
    inputs.clear();
    inputs.push_back(condition);
    inputs.insert(inputs.end(), hoisted.begin(), hoisted.end());
    inputs.push_back(thenHead);
    inputs.push_back(otherHead);
}

void LaneGraph::hoistShared(LaneNode* node, int32_t& marker)
{
    if (!node || node->visited)
        return;
    std::vector<std::pair<LaneNode*, size_t>> stack;
    if (node->row->kind == RowOp::Select)
        hoistAt(node, marker);
    stack.emplace_back(node, 0);
    while (!stack.empty()) {
        auto& [x, next] = stack.back();
        if (next < x->inputs.size()) {
            LaneNode* input = x->inputs[next++];
            if (input && !input->visited) {
                if (input->row->kind == RowOp::Select)
                    hoistAt(input, marker);
                stack.emplace_back(input, 0);
            }
            continue;
        }
        x->visited = true;
        stack.pop_back();
    }
}

} // namespace Dyx::Linker::Detail
