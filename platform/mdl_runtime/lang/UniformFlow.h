#pragma once
// Uniformity of the variables of one function body through data and control flow.

#include "platform/mdl_runtime/lang/Uniformity.h"

#include <cstddef>
#include <map>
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
// return is taken stores nothing, as conforming consumers read it.
//
// Call startPass before each pass over the body; what a pass learns about variables and
// loops is kept for the next. The body is checked again while a pass raised something
// (`changed`): then every read in the last pass saw the whole body's stores.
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

    // A slot declared now, under the current conditions.
    void declare(int slot);
    Uniformity slot(int slot) const;
    // Stores a value into a slot (whole or in part); returns the value with the conditions
    // it is stored under.
    Uniformity store(int slot, Uniformity value);

    void enterCondition(Uniformity condition);
    void leaveCondition();
    // Loops: their conditions and the jumps out of their bodies govern every iteration.
    void enterLoop(const ast::Stmt* loop);
    void loopCondition(Uniformity condition);
    void leaveLoop();
    // A switch: a break inside leaves the switch, not a loop around it.
    void enterSwitch(Uniformity condition);
    void leaveSwitch();
    void breakOut();
    void continueLoop();
    // A returned value; returned() is the most varying one so far.
    void returnValue(Uniformity value);
    Uniformity returned() const { return m_returned; }

private:
    Uniformity controlSince(std::size_t depth) const;
    void raise(Uniformity& at, Uniformity value);
    // The loop (not a switch) that a jump from here leaves under the conditions since its start.
    void leaveUnder(const std::pair<const ast::Stmt*, std::size_t>& loop);

    // Kept between passes.
    std::map<int, Uniformity> m_slots;
    std::map<const ast::Stmt*, Uniformity> m_loops;
    // One pass.
    std::vector<Uniformity> m_control;
    // Open loops and switches (null) with the control depth at their start.
    std::vector<std::pair<const ast::Stmt*, std::size_t>> m_open;
    std::map<int, std::size_t> m_declaredAt;
    Uniformity m_returned = Uniformity::Uniform;
    bool m_changed = false;
};

} // namespace mdlrt::lang
