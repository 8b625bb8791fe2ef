#pragma once
// The edits of a vornik-graph run, kept for --undo and --redo.

#include "core/commands/ICommand.h"

#include <QMetaObject>

#include <vector>

namespace VornikGraph {

// The commands each edit of a tool run ran, for --undo and --redo: begin before an edit,
// end after it; undo takes the last edit's commands back (newest first), redo runs them
// again.
class EditHistory
{
public:
    EditHistory();
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    void begin() { running.clear(); }
    // An edit that ran commands clears what could be redone.
    void end();
    bool undo() { return replay(done, undone, true); }
    bool redo() { return replay(undone, done, false); }

private:
    using Group = std::vector<Zelk::Core::ICommand::SPtr>;

    static bool replay(std::vector<Group>& from, std::vector<Group>& to, bool backwards);

    QMetaObject::Connection connection;
    Group running;
    std::vector<Group> done;
    std::vector<Group> undone;
};

} // namespace VornikGraph
