#pragma once
// The run-length edit script of a list's or union's children over one modification.

#include <functional>
#include <list>
#include <string>

namespace Zelk::Data {

// Run-length edit script of the children of a list or union over one modification:
// reading the runs in order walks the old children (Keep, Removed, Modified, MovedFrom)
// and builds the new ones (Keep, Inserted, Modified, MovedTo). Elements after the last
// run are unchanged. Every run has a length of at least 1, a move's two runs exactly 1.
class IndexChangeList
{
public:
    enum Kind : int { Keep = 0, Removed = 1, Inserted = 2, Modified = 3, MovedFrom = 4, MovedTo = 5 };

    struct Run
    {
        int kind = Keep;
        int length = 0;
        // MovedFrom / MovedTo: signed distance in runs to the partner run; 0 otherwise.
        int partner = 0;
        bool operator==(const Run&) const = default;
    };
    using Runs = std::list<Run>;

    IndexChangeList() = default;
    // One insertion of count elements at 0; empty when count <= 0.
    explicit IndexChangeList(int count);

    // Positions refer to the container after the changes already recorded.
    void addInsertion(int position, int count);
    void addRemoval(int position, int count);
    void addModification(int position, int count);
    void addMove(int position, int offset);
    // Appends a later change list whose positions refer to the state this one leads to.
    void merge(const IndexChangeList& other);

    const Runs& runs() const { return m_runs; }
    // Walks the runs in order with the position in the new children at which each stands:
    // Keep, Inserted, Modified and MovedTo runs take run.length places from there, Removed and
    // MovedFrom runs none (they are given the place the next run takes). The one walk for
    // readers of the new children.
    void walkNewOrder(const std::function<void(const Run& run, int first)>& visit) const;
    bool isEmpty() const { return m_runs.empty(); }
    void clear() { m_runs.clear(); }
    // Compact text such as "K2 F1(+2) K1 T1(-2)", for logs and tests.
    std::string toString() const;

    bool operator==(const IndexChangeList&) const = default;

private:
    using Iterator = Runs::iterator;
    struct Location
    {
        Iterator run; // end() when past the last run
        int offset;   // how far inside the run the position lies
    };

    Location locate(int position);
    Iterator splitAt(const Location& location);
    Iterator insertRun(Iterator before, Run run);
    Iterator eraseRun(Iterator run);
    int indexOf(Iterator run);
    Iterator partnerOf(Iterator run);
    void pair(Iterator from, Iterator to);

    Runs m_runs;
};

} // namespace Zelk::Data
