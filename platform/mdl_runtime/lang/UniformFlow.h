#pragma once
// Uniformity of the variables of one function body through data and control flow.

#include "platform/mdl_runtime/lang/Uniformity.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

namespace mdlrt::lang {

namespace ast {
struct Stmt;
}

// Uniformity of the variables of one function body (parameters are its first slots) through
// data and control flow. A variable without a modifier is as varying as every value stored
// into it anywhere in the body, and a store is as varying as the conditions it runs under
// (`if (varying) u = 1;` makes `u` varying), counting only conditions entered after the
// variable's declaration. A break or continue under a condition makes every iteration of the
// loop it leaves depend on that condition. A returned value is as varying as itself: which
// return is taken stores nothing, as conforming consumers read it. A counting store (a
// constant, or the variable itself plus or minus a constant) is the same for every shading
// point still in a loop, so the breaks of the loops around it do not govern it (their conditions
// do, and a continue met before it in the body); a read of that variable after such a loop is as
// varying as the loop's breaks.
//
// Call startPass before each pass over the body; what a pass learns about variables and
// loops is kept for the next. A pass also notes which variables and loops each store, loop
// condition and jump reads (the reads since the mark the checker took before the value; it
// forgets those that do not reach the value), and settle raises every reader of what rose
// until nothing does, so that the pass after it sees the whole body's stores: a body is
// checked twice, whatever order its stores come in. The body is checked again while a pass
// raised something (`changed`).
class UniformFlow {
public:
    // Leaves what a statement entered when its check ends (nothing without a flow).
    class Scope {
    public:
        Scope(UniformFlow* flow, void (UniformFlow::*leave)()) : m_flow(flow), m_leave(leave) {}
        ~Scope()
        {
            if (m_flow)
                (m_flow->*m_leave)();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        UniformFlow* m_flow;
        void (UniformFlow::*m_leave)();
    };

    void startPass();
    bool changed() const { return m_changed; }
    // Raises the readers of every variable and loop that rose, until nothing rises.
    void settle();

    // The reads made so far; a value's reads are those since the mark taken before it.
    std::size_t mark() const { return m_reads.size(); }
    // Reads between two marks that do not reach the value being computed.
    void forget(std::size_t from, std::size_t to);

    // A slot declared now, under the current conditions.
    void declare(int slot);
    Uniformity read(int slot);
    // Stores a value read since `reads` into a slot (whole or in part); returns the value with
    // the conditions it is stored under.
    Uniformity store(int slot, Uniformity value, std::size_t reads, bool counting = false);

    void enterCondition(Uniformity condition, std::size_t reads);
    void leaveCondition();
    // Loops: their conditions and the jumps out of their bodies govern every iteration.
    void enterLoop(const ast::Stmt* loop);
    void loopCondition(Uniformity condition, std::size_t reads);
    void leaveLoop();
    // A switch: a break inside leaves the switch, not a loop around it.
    void enterSwitch(Uniformity condition, std::size_t reads);
    void leaveSwitch();
    void breakOut();
    void continueLoop();
    // A returned value; returned() is the most varying one so far.
    void returnValue(Uniformity value);
    Uniformity returned() const { return m_returned; }

private:
    // A condition in force, and the variables and loops it reads.
    struct Control {
        Uniformity value;
        std::vector<std::size_t> sources;
        bool exits = false; // a loop's breaks, or its continues not yet met: no counting store's
    };

    std::size_t slotNode(int slot);
    std::size_t loopNode(std::map<const ast::Stmt*, std::size_t>& nodes, const ast::Stmt* loop);
    Uniformity controlSince(std::size_t depth, bool counting = false) const;
    void raise(std::size_t node, Uniformity value);
    // Notes that `node` is at least as varying as the reads since `reads` and the conditions
    // from `depth` on.
    void readBy(std::size_t node, std::size_t reads, std::size_t depth, bool counting = false);
    void addReader(std::size_t source, std::size_t reader);
    // The loop (not a switch) that a jump from here leaves under the conditions since its start.
    // Its node of jumps (breaks or continues) raised; returns it.
    std::size_t leaveUnder(const std::pair<const ast::Stmt*, std::size_t>& loop, std::map<const ast::Stmt*, std::size_t>& jumps);

    // Kept between passes: variables and loops as nodes, their values and readers.
    std::map<int, std::size_t> m_slots;
    // A loop's condition, breaks and continues as nodes of their own: a counting store is governed
    // by the condition, not by the breaks, and by the continues only after the first of them.
    std::map<const ast::Stmt*, std::size_t> m_loopConditions;
    std::map<const ast::Stmt*, std::size_t> m_loopExits;
    std::map<const ast::Stmt*, std::size_t> m_loopContinues;
    std::vector<Uniformity> m_values;
    std::vector<std::vector<std::size_t>> m_readers;
    std::unordered_set<std::uint64_t> m_edges;
    // The loops each variable is counted in: reads after them take their variance.
    std::map<std::size_t, std::vector<const ast::Stmt*>> m_countedIn;
    // One pass.
    std::vector<std::size_t> m_reads;
    std::vector<Control> m_control;
    // Open loops and switches (null) with the control depth at their start.
    std::vector<std::pair<const ast::Stmt*, std::size_t>> m_open;
    std::map<int, std::size_t> m_declaredAt;
    Uniformity m_returned = Uniformity::Uniform;
    bool m_changed = false;
};

} // namespace mdlrt::lang
