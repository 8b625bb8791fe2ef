#include "core/files/OutputStage.h"

#include "core/files/CommitPlan.h"
#include "core/files/FolderLock.h"
#include "core/files/FoldedNames.h"
#include "core/files/ProcessTemporaries.h"
#include "core/files/RunInputs.h"
#include "core/files/StopSignalRemovals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {

namespace {

namespace fs = std::filesystem;

std::atomic<OutputStage*> s_runStage{nullptr};
// The run stage's path for a signal handler, which may not read a std::string being changed.
char s_signalStage[PATH_MAX];
std::atomic<bool> s_signalStageSet{false};
std::atomic<bool> s_signalsDeferred{false};
std::atomic<int> s_pendingSignal{0};

fs::path normalPath(const std::string& path)
{
    std::error_code ignored;
    return fs::absolute(path, ignored).lexically_normal();
}

// Whether `path` lies below `folder` (both normal).
bool isBelow(const fs::path& path, const fs::path& folder)
{
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    // A trailing separator leaves an empty last element.
    return (end == folder.end() || (std::next(end) == folder.end() && end->empty())) && at != path.end();
}

// One file (or whole folder) of the set: where it is staged, where it goes.
struct StagedEntry
{
    fs::path staged;
    fs::path target;
    bool whole = false;
};

// Ends a time in which stop signals wait, and raises the one that came meanwhile.
void releaseSignals()
{
    s_signalsDeferred.store(false);
    if (const int signal = s_pendingSignal.exchange(0))
        ::raise(signal);
}

bool existsNoFollow(const fs::path& path, struct stat& info)
{
    return ::lstat(path.c_str(), &info) == 0;
}

// Flushes the file, or the folder with everything below it, to disk (links as they are).
bool flushTree(const fs::path& path)
{
    struct stat info {};
    if (!existsNoFollow(path, info))
        return false;
    if (S_ISDIR(info.st_mode)) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            std::error_code ignored;
            if (!it->is_symlink(ignored) && !flushToDisk(it->path().string()))
                return false;
        }
        if (error) {
            errno = error.value();
            return false;
        }
    }
    return S_ISLNK(info.st_mode) || flushToDisk(path.string());
}

// Gives every folder of the tree its owner's permissions back, so that its entries can go: a
// folder the user made read-only is exchanged into the stage with the tree that holds it.
// False for what is not a folder.
bool makeRemovable(const fs::path& path)
{
    struct stat info {};
    if (!existsNoFollow(path, info) || !S_ISDIR(info.st_mode))
        return false;
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
    return true;
}

void makeTreeRemovable(const fs::path& folder)
{
    if (!makeRemovable(folder))
        return;
    std::error_code error;
    // Each folder is given its permissions before the walk enters it.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        makeRemovable(it->path());
}

// Removes the stage's entries but its marker, each with everything below it; what stays
// ("'<entry>': <the system's reason>", the first of them) when one does.
std::optional<std::string> removeStageContent(const fs::path& stage)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(stage, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() != stageMarkerName)
            entries.push_back(it->path());
    std::optional<std::string> stays;
    if (error)
        stays = "'" + stage.string() + "': " + error.message();
    for (const fs::path& entry : entries) {
        std::error_code failed;
        fs::remove_all(entry, failed);
        if (failed && !stays)
            stays = "'" + entry.string() + "': " + failed.message();
    }
    return stays;
}

// The files and links below a stage but its marker and plan, for a line that says what a
// stage held: the first few by name, and how many more.
std::string heldEntries(const fs::path& stage)
{
    std::vector<std::string> held;
    std::error_code error;
    for (fs::recursive_directory_iterator it(stage, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (it.depth() == 0 && (name == stageMarkerName || name == commitPlanName))
            continue;
        if (it->symlink_status(ignored).type() != fs::file_type::directory)
            held.push_back(it->path().lexically_relative(stage).string());
    }
    if (held.empty())
        return "nothing";
    std::sort(held.begin(), held.end());
    constexpr std::size_t named = 8;
    std::string text;
    for (std::size_t i = 0; i < std::min(held.size(), named); ++i)
        text += (i ? ", '" : "'") + held[i] + "'";
    if (held.size() > named)
        text += " and " + std::to_string(held.size() - named) + " more";
    return text;
}

// How a commit whose undo failed is finished, for the line that says it failed.
std::string clearedByMoving(const std::string& inTheWay)
{
    return "; once what stands in the way of '" + inTheWay +
           "' is moved away, the next run into the folder finishes the commit";
}

// Every file and folder of the set, the entries of folders that replace theirs whole too, by
// its path from the stage, sorted.
std::vector<std::string> namesOfSet(const fs::path& stage)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(stage, error), end; !error && it != end; it.increment(error))
        if (it.depth() > 0 || !isOutputStageName(it->path().filename().string()))
            names.push_back(it->path().lexically_relative(stage).string());
    // In one order in every run, for the line that names two of them.
    std::sort(names.begin(), names.end());
    return names;
}

// Removes the stage with everything below it, its marker last: a stop anywhere in the removal
// leaves a stage the next run knows by its marker as a dead run's, or, once the marker is
// gone, an empty folder of a stage's name, which it removes as well. What cannot be removed
// keeps the marker too, so that the next run tries again: without it the stage would be a
// folder of a stage's name, which no run touches. Answers what stays, as removeStageContent.
[[nodiscard]] std::optional<std::string> removeStage(const fs::path& stage)
{
    if (removeStageContent(stage)) {
        makeTreeRemovable(stage);
        if (std::optional<std::string> stays = removeStageContent(stage))
            return stays;
    }
    removeUnmarkedStage(stage.string());
    return std::nullopt;
}

} // namespace

OutputStage::~OutputStage()
{
    discard();
}

bool OutputStage::settleDeadStages(const std::string& parent)
{
    std::vector<std::string> dead;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isOutputStageName(name))
            continue;
        const StageState state = stageState(parent, name);
        if (state == StageState::Unmarked)
            removeUnmarkedStage(it->path().string());
        else if (state == StageState::Dead)
            dead.push_back(it->path().string());
    }
    if (dead.empty())
        return true;
    const FolderLock lock(parent, FolderLock::Kind::Commit);
    if (!lock.held()) {
        fail(parent, EBUSY);
        m_reasonText = lock.reason();
        return false;
    }
    bool settled = true;
    for (const std::string& stage : dead) {
        CommitPlan plan;
        const PlanReading reading = readCommitPlan(stage, plan);
        // What a damaged plan's steps had moved aside may be the only copy of a file replaced:
        // the stage stays for the user to look into.
        if (reading == PlanReading::Damaged) {
            m_notes.push_back("The commit plan '" + (fs::path(stage) / commitPlanName).string() +
                              "' of a killed run is damaged and not followed; its stage '" + stage +
                              "' is kept, holding " + heldEntries(stage));
            continue;
        }
        struct stat marker
        {};
        if (::lstat((fs::path(stage) / stageMarkerName).c_str(), &marker) != 0)
            m_notes.push_back("'" + stage +
                              "' is taken for a killed run's stage by its name and what it holds (it has no "
                              "marker): it is settled and removed, with " +
                              heldEntries(stage));
        if (reading == PlanReading::Read) {
            const CommitOutcome outcome = applyCommitPlan(parent, stage, plan);
            noteKeptChanged(parent, outcome);
            // A commit that could not be finished keeps its stage and plan: the next run tries
            // again, and no later set goes in place before it.
            if (!outcome.placed()) {
                if (settled)
                    failSettling(parent, stage, plan, outcome);
                settled = false;
                continue;
            }
        }
        ::unlink((fs::path(stage) / commitPlanName).c_str());
        if (const std::optional<std::string> stays = removeStage(stage))
            m_notes.push_back("The stage '" + stage + "' of a killed run cannot be removed whole (" + *stays +
                              "): it stays, marked, for the next run to remove");
    }
    return settled;
}

void OutputStage::failSettling(const std::string& parent, const std::string& stage, const CommitPlan& plan,
                               const CommitOutcome& outcome)
{
    const std::string failed = (fs::path(parent) / plan.steps[outcome.failedStep].target).string();
    const std::string cause = std::generic_category().message(outcome.error);
    if (outcome.result == CommitOutcome::Result::UndoFailed) {
        fail((fs::path(parent) / plan.steps[outcome.undoFailedStep].target).string(), outcome.undoError);
        // Its run may have been killed, or have ended on that failed undo itself.
        m_reasonText = "an earlier run's unfinished commit can be neither finished ('" + failed + "': " + cause +
                       ") nor undone (" + reason() + "); its stage '" + stage +
                       "' keeps what was not put back: the earlier '" + m_failedPath + "' as '" +
                       asidePath(stage, outcome.undoFailedStep) + "'" + clearedByMoving(m_failedPath);
    } else {
        fail(failed, outcome.error);
        m_reasonText = "an earlier run's unfinished commit cannot be finished (" + cause + "); its stage '" + stage +
                       "' is kept, and the next run into the folder finishes it once what stands in its way is moved";
    }
}

void OutputStage::start(const std::string& folder)
{
    discard();
    m_folder = normalPath(folder).string();
    m_error = 0;
    m_failedPath.clear();
    m_reasonText.clear();
    m_notes.clear();
}

bool OutputStage::settle(const std::string& folder)
{
    start(folder);
    s_signalsDeferred.store(true);
    const bool settled = settleDeadStages(m_folder);
    releaseSignals();
    return settled;
}

bool OutputStage::open(const std::string& folder, const std::string& stageParent)
{
    start(folder);
    const std::string parent = stageParent.empty() ? m_folder : normalPath(stageParent).string();
    // A stage beside the folder proves nothing of the folder itself.
    if (parent != m_folder && ::access(m_folder.c_str(), W_OK | X_OK) != 0)
        return false;
    // A stop signal waits for the dead runs' commits to be finished and the stage to be marked,
    // and then finds no stage of this run left.
    s_signalsDeferred.store(true);
    if (!settleDeadStages(parent)) {
        releaseSignals();
        errno = m_error;
        return false;
    }
    m_parent = parent;
    std::optional<MarkedStage> made = createMarkedStage(parent);
    const int error = errno;
    if (made) {
        m_stage = std::move(made->path);
        m_lock = std::move(made->lock);
    }
    if (s_pendingSignal.load() != 0)
        discard();
    releaseSignals();
    errno = error;
    if (m_stage.empty())
        return false;
    // New folders of the set get the mode any new folder gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(m_stage.c_str(), 0777 & ~mask);
    return true;
}

void OutputStage::makeRunStage()
{
    if (m_stage.empty() || m_stage.size() >= sizeof s_signalStage)
        return;
    s_signalStageSet.store(false);
    std::memcpy(s_signalStage, m_stage.c_str(), m_stage.size() + 1);
    s_signalStageSet.store(true);
    s_runStage.store(this);
}

OutputStage* OutputStage::runStage()
{
    return s_runStage.load();
}

bool OutputStage::covers(const std::string& path) const
{
    if (m_stage.empty())
        return false;
    const fs::path normal = normalPath(path);
    return isBelow(normal, m_folder) && !isBelow(normal, m_stage) && normal != fs::path(m_stage);
}

std::string OutputStage::stagedPath(const std::string& path) const
{
    return (fs::path(m_stage) / normalPath(path).lexically_relative(m_folder)).string();
}

void OutputStage::replaceWhole(const std::string& path)
{
    m_whole.push_back(normalPath(path).lexically_relative(m_folder).string());
}

void OutputStage::removeAtCommit(CommitRemoval removal)
{
    removal.path = normalPath(removal.path).string();
    m_removed.push_back(std::move(removal));
}

void OutputStage::decideAtCommit(Decision decision)
{
    m_decisions.push_back(std::move(decision));
}

void OutputStage::noteKeptChanged(const std::string& parent, const CommitOutcome& outcome)
{
    for (const CommitRemoval& removal : outcome.keptChanged)
        m_notes.push_back(keptChangedFileLine(removal, (fs::path(parent) / removal.path).string()));
}

bool OutputStage::fail(const std::string& path, int error)
{
    m_failedPath = path;
    m_error = error != 0 ? error : EIO;
    m_reasonText.clear();
    return false;
}

std::string OutputStage::reason() const
{
    return m_reasonText.empty() ? std::generic_category().message(m_error) : m_reasonText;
}

bool OutputStage::commit()
{
    const bool placed = placeEntries();
    discard();
    releaseSignals();
    return placed;
}

bool OutputStage::placeEntries()
{
    if (m_stage.empty())
        return fail(m_folder, ENOENT);
    // Everything the commit decides about the folder it decides holding it: what another run
    // committed, or the user wrote, while this one waited is seen.
    const FolderLock lock(m_parent, FolderLock::Kind::Commit);
    if (!lock.held()) {
        fail(m_folder, EBUSY);
        m_reasonText = lock.reason();
        return false;
    }
    std::vector<StagedEntry> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(m_stage, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(m_stage);
        // The stage's own entries (its marker) are none of the set.
        if (it.depth() == 0 && isOutputStageName(relative.string()))
            continue;
        const bool whole = std::find(m_whole.begin(), m_whole.end(), relative.string()) != m_whole.end();
        std::error_code ignored;
        if (!whole && it->symlink_status(ignored).type() == fs::file_type::directory)
            continue;
        if (whole)
            it.disable_recursion_pending();
        entries.push_back({it->path(), fs::path(m_folder) / relative, whole});
    }
    if (error)
        return fail(m_stage, error.value());
    // Deeper files first: what a file names lies below it or beside it.
    std::sort(entries.begin(), entries.end(), [](const StagedEntry& a, const StagedEntry& b) {
        const auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
        const auto da = depth(a.target), db = depth(b.target);
        return da != db ? da > db : a.target < b.target;
    });

    // A stop signal waits for the checks and renames to end: the folders the checks make go
    // with a set that fails, and the set is put in place whole or not at all.
    s_signalsDeferred.store(true);
    std::vector<fs::path> madeFolders;
    const auto undoFolders = [&] {
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it)
            ::rmdir(it->c_str());
    };
    // Every folder on the way is a folder (made when missing) that takes new names, and no
    // folder stands where a file goes: checked before anything is renamed.
    for (const StagedEntry& entry : entries) {
        fs::path at(m_folder);
        for (const fs::path& part : entry.target.parent_path().lexically_relative(m_folder)) {
            if (part == ".")
                continue;
            at /= part;
            struct stat info {};
            if (!existsNoFollow(at, info)) {
                if (::mkdir(at.c_str(), 0777) != 0) {
                    undoFolders();
                    return fail(at.string(), errno);
                }
                madeFolders.push_back(at);
            } else if (!S_ISDIR(info.st_mode)) {
                undoFolders();
                fail(at.string(), ENOTDIR);
                if (S_ISLNK(info.st_mode))
                    m_reasonText = "a link stands there";
                return false;
            }
        }
        struct stat info {};
        if (::access(entry.target.parent_path().c_str(), W_OK | X_OK) != 0) {
            undoFolders();
            return fail(entry.target.parent_path().string(), errno);
        }
        if (!entry.whole && existsNoFollow(entry.target, info) && S_ISDIR(info.st_mode)) {
            undoFolders();
            return fail(entry.target.string(), EISDIR);
        }
        // No output replaces a file the run read, nor a folder holding one.
        const std::string input = entry.whole ? runInputBelow(entry.target.string())
                                  : existsNoFollow(entry.target, info) && S_ISREG(info.st_mode) && isRunInput(entry.target.string())
                                      ? entry.target.string()
                                      : std::string();
        if (!input.empty()) {
            undoFolders();
            fail(input, EEXIST);
            m_reasonText = "it is one of the run's inputs";
            return false;
        }
    }

    // The decisions see the folder as the checks left it; what they add to the set (the files an
    // extraction keeps) is checked with the rest for names that fold to one.
    for (const Decision& decision : m_decisions) {
        std::string failedPath, why;
        if (!decision(failedPath, why)) {
            undoFolders();
            fail(failedPath, EEXIST);
            m_reasonText = why;
            return false;
        }
    }
    // A file system that ignores case or normalisation would keep one of two such names.
    if (const auto clash = foldedClash(namesOfSet(m_stage))) {
        undoFolders();
        fail((fs::path(m_folder) / clash->second).string(), EEXIST);
        m_reasonText = "it and '" + clash->first +
                       "' are one name compared case-folded and normalised: a run writes no two such files";
        return false;
    }

    // The staged files reach the disk before the renames that publish them, and the plan
    // before the first rename, so that a run cut anywhere is finished by the next.
    CommitPlan plan;
    // The stage's folders too, which hold the names the plan gives the staged entries.
    std::set<std::string> stagedFolders;
    for (const StagedEntry& entry : entries) {
        struct stat info {};
        if (!existsNoFollow(entry.staged, info) || !flushTree(entry.staged)
            || (stagedFolders.insert(entry.staged.parent_path().string()).second && !flushToDisk(entry.staged.parent_path().string()))) {
            undoFolders();
            return fail(entry.target.string(), errno);
        }
        plan.steps.push_back(
            {entry.staged.lexically_relative(m_stage).string(), entry.target.lexically_relative(m_parent).string()});
    }
    for (CommitRemoval removal : m_removed) {
        removal.path = fs::path(removal.path).lexically_relative(m_parent).string();
        plan.removed.push_back(std::move(removal));
    }
    if (!writeCommitPlan(m_stage, plan)) {
        undoFolders();
        return fail(m_stage, errno);
    }
    const CommitOutcome outcome = applyCommitPlan(m_parent, m_stage, plan);
    noteKeptChanged(m_parent, outcome);
    if (outcome.placed()) {
        m_notes.insert(m_notes.end(), m_decisionNotes.begin(), m_decisionNotes.end());
        return true;
    }
    const std::string failed = entries[outcome.failedStep].target.string();
    if (outcome.result == CommitOutcome::Result::Undone) {
        // No later run finishes a commit this one undid.
        ::unlink((fs::path(m_stage) / commitPlanName).c_str());
        undoFolders();
        return fail(failed, outcome.error);
    }
    // What the steps set aside may be the only copy of what they replaced: the stage stays
    // with its marker and plan, for the next run into the folder to finish or undo.
    m_keepStage = true;
    const std::string cause = std::generic_category().message(outcome.error);
    fail(entries[outcome.undoFailedStep].target.string(), outcome.undoError);
    m_reasonText = "what it replaced cannot be put back (" + reason() + ") after '" + failed + "' failed (" + cause +
                   "): the folder holds part of the new set; the earlier '" + m_failedPath + "' is kept as '" +
                   asidePath(m_stage, outcome.undoFailedStep) + "', in the stage '" + m_stage + "'" +
                   clearedByMoving(m_failedPath);
    return false;
}

void OutputStage::discard()
{
    // A stop signal waits for the stage to be gone to the end: its line says so.
    const bool deferred = s_signalsDeferred.exchange(true);
    if (s_runStage.load() == this) {
        s_signalStageSet.store(false);
        s_runStage.store(nullptr);
    }
    if (!m_stage.empty() && !m_keepStage) {
        // The plan first: a stage cut short in its removal is then no commit to finish.
        ::unlink((fs::path(m_stage) / commitPlanName).c_str());
        if (const std::optional<std::string> stays = removeStage(m_stage))
            m_notes.push_back("The run's stage '" + m_stage + "' cannot be removed whole (" + *stays +
                              "): it stays, marked, for the next run to remove");
    }
    // Only once the stage is gone: no other run takes it for a dead run's meanwhile.
    m_lock.release();
    m_stage.clear();
    m_keepStage = false;
    m_whole.clear();
    m_removed.clear();
    m_decisions.clear();
    m_decisionNotes.clear();
    if (!deferred)
        releaseSignals();
}

std::string OutputStage::namingFinalPaths(const std::string& text) const
{
    if (m_stage.empty())
        return text;
    const std::string from = m_stage + '/';
    const std::string to = m_folder + '/';
    std::string named = text;
    for (std::size_t at = named.find(from); at != std::string::npos; at = named.find(from, at + to.size()))
        named.replace(at, from.size(), to);
    return named;
}

bool OutputStage::removeRunStageForSignal(int signal)
{
    if (s_signalsDeferred.load()) {
        s_pendingSignal.store(signal);
        return false;
    }
    if (s_signalStageSet.exchange(false))
        removeTreeForSignal(s_signalStage, stageMarkerName);
    return true;
}

std::string stagedPath(const std::string& path)
{
    const OutputStage* stage = OutputStage::runStage();
    return stage && stage->covers(path) ? stage->stagedPath(path) : path;
}

std::string namingFinalPaths(const std::string& text)
{
    const OutputStage* stage = OutputStage::runStage();
    return stage ? stage->namingFinalPaths(text) : text;
}

OutputStage* stageFor(const std::string& path, OutputStage& local, const std::string& folder)
{
    if (OutputStage* stage = OutputStage::runStage(); stage && stage->covers(path))
        return stage;
    return local.open(folder) ? &local : nullptr;
}

} // namespace Zelk::Core
