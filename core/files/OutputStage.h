#pragma once
// A run's output set: written below a folder of its own, put in place by renames when complete.

#include "core/files/CommitPlan.h"
#include "core/files/StageMarker.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::Core {

// The files of an output folder that a run writes go first below the stage, a fresh folder
// ".vornik-stage-<pid>_<random>" (ProcessTemporaries.h), each at its path relative to the output
// folder. commit() puts them in place by renames only, when every one is complete: before any
// rename it makes the missing folders and refuses a link or a file where a folder goes, a
// folder where a file goes and a file that would replace one the run read (RunInputs.h),
// naming it "one of the run's inputs"; a rename that fails undoes those done. So a failed run
// leaves the output folder as it was, and a kill leaves only the stage, which the next run
// removes: from open until the stage is removed this object holds the lock on the stage's
// marker (StageLock), which the kernel lets go when the process dies, and a stage whose lock
// is free is a dead run's. Files of sub-folders go first, so that a module is in place after
// the textures it names. discard() and the destructor remove the stage with everything below
// it, then let the lock go.
class OutputStage
{
public:
    OutputStage() = default;
    ~OutputStage();
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    // Opens the stage of `folder` (which must exist and take new files) in `stageParent`, the
    // folder itself when empty, on the same file system; the stages that killed runs left
    // there go first. False, errno set, when the stage cannot be made, and when a killed run's
    // commit can be neither finished nor undone, its stage kept (failedPath() and reason()
    // then say where and why).
    [[nodiscard]] bool open(const std::string& folder, const std::string& stageParent = {});
    // Finishes (or undoes) the commits that killed runs left in `folder`, as open does, without
    // opening a stage there: for a run about to make its output folder inside it, whose own
    // folder a killed commit was replacing. False, with failedPath() and reason(), when one can
    // be neither finished nor undone (its stage kept).
    [[nodiscard]] bool settle(const std::string& folder);
    // What open, commit and discard did that the user should know of, one line each: a killed
    // run's plan found damaged (its stage kept), a stage without its marker removed (what it
    // held named), a stage that could not be removed whole (kept, marked, for the next run).
    // Open starts the list anew.
    const std::vector<std::string>& notes() const { return m_notes; }
    // From now on until discarded, the process's writes into the folder go to this stage
    // (stagedPath below), and a stop signal removes it (removeRunStageForSignal). One at a time.
    void makeRunStage();
    // The run's stage; null when none is open.
    static OutputStage* runStage();

    // Whether `path` lies inside the folder (and not inside the stage itself).
    bool covers(const std::string& path) const;
    // Where a covered path is written during the run.
    std::string stagedPath(const std::string& path) const;
    // The staged folder at the covered `path` replaces the folder there as a whole (a link
    // standing there included), rather than file by file.
    void replaceWhole(const std::string& path);
    // The covered file at `removal.path` goes when the commit succeeds, if it is a regular file
    // (never a link) that still holds `removal.digest`'s bytes as it goes; else it is kept and
    // named in a note.
    void removeAtCommit(CommitRemoval removal);
    // A decision that depends on what the folder holds (what goes of an earlier run's files, what
    // is kept of an earlier folder): made by commit once it holds the folder's lock, so that no
    // run's commit and no wait for one comes between the decision and the renames. False fails
    // the commit, naming `failedPath` and the reason.
    using Decision = std::function<bool(std::string& failedPath, std::string& reason)>;
    void decideAtCommit(Decision decision);
    // A line for notes() that a decision made at commit has for the user, given once the set is
    // in place: a commit that fails changed nothing the line would tell of.
    void noteAtCommit(std::string line) { m_decisionNotes.push_back(std::move(line)); }

    // False when the set cannot be put in place; failedPath() and reason() then say where and
    // why, and the folder holds what it held before; the stage is gone. But for a commit whose
    // undo fails too: the folder then holds part of the set, and the stage stays with its
    // marker and plan, keeping what was not put back (reason() names where), for the next run
    // into the folder to finish or undo.
    [[nodiscard]] bool commit();
    void discard();

    const std::string& folder() const { return m_folder; }
    const std::string& failedPath() const { return m_failedPath; }
    std::string reason() const;

    // The text with the stage's paths named as the output folder's (for messages).
    std::string namingFinalPaths(const std::string& text) const;

    // From a handler of a stop signal: removes the run's stage, with calls safe in a signal
    // handler only. A commit that is running is finished first: false then, and the signal is
    // raised again when the commit ends (none for signal 0).
    //
    // The run stage, its path for the handlers and the flag that defers them are the
    // process's own, one set for the one run stage: the flag is set while a stage is opened
    // (dead runs' stages settled, the new one marked), committed or discarded, on whichever
    // thread does it, and cleared when that step ends; the path is set by makeRunStage and
    // cleared by discard or by this removal, which happens once.
    [[nodiscard]] static bool removeRunStageForSignal(int signal);

private:
    // Forgets the earlier stage and failure, for `folder`.
    void start(const std::string& folder);
    // Finishes the commits of the dead runs' stages in `parent` (or undoes one that cannot be
    // finished), then removes those stages, and those cut before their marker was written.
    // Folders named like stages without their run's marker are left alone, a stage whose plan
    // is damaged is kept. False when a commit was not finished: its stage stays.
    [[nodiscard]] bool settleDeadStages(const std::string& parent);
    void failSettling(const std::string& parent, const std::string& stage, const CommitPlan& plan,
                      const CommitOutcome& outcome);
    // The checks and renames of commit.
    [[nodiscard]] bool placeEntries();
    // Notes the removals a commit kept, their files changed since they were recorded.
    void noteKeptChanged(const std::string& parent, const CommitOutcome& outcome);
    bool fail(const std::string& path, int error);

    std::string m_folder;
    // The folder the stage lies in, which its commit's plan names paths from.
    std::string m_parent;
    std::string m_stage;
    // Held from open until the stage is removed (discard, commit, the destructor).
    StageLock m_lock;
    // A commit that could be neither finished nor undone: discard leaves the stage for the
    // next run.
    bool m_keepStage = false;
    std::vector<std::string> m_whole;
    std::vector<CommitRemoval> m_removed;
    std::vector<Decision> m_decisions;
    std::string m_failedPath;
    int m_error = 0;
    // A reason errno has no words for.
    std::string m_reasonText;
    std::vector<std::string> m_notes;
    std::vector<std::string> m_decisionNotes;
};

// The path itself, or where the run's stage takes it when the stage covers it.
std::string stagedPath(const std::string& path);
// The text with the run stage's paths named as the output folder's; the text itself without one.
std::string namingFinalPaths(const std::string& text);
// The stage a write below `path` goes through: the run's when it covers the path, else `local`
// opened for `folder`; null, errno set, when `local` cannot be opened.
[[nodiscard]] OutputStage* stageFor(const std::string& path, OutputStage& local, const std::string& folder);

} // namespace Zelk::Core
