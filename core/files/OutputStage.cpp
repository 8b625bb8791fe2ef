#include "core/files/OutputStage.h"

#include "core/files/ProcessTemporaries.h"
#include "core/files/RunInputs.h"
#include "core/files/StopSignalRemovals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {

namespace {

namespace fs = std::filesystem;

const char stagePrefix[] = ".vornik-stage-";

std::atomic<OutputStage*> s_runStage{nullptr};
// The run stage's path for a signal handler, which may not read a std::string being changed.
char s_signalStage[PATH_MAX];
std::atomic<bool> s_signalStageSet{false};
std::atomic<bool> s_committing{false};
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

// Holds an exclusive lock on a folder while runs of this program put their files in it, so
// that two runs into one folder take their turns.
class FolderLock
{
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

// One file (or whole folder) of the set: where it is staged, where it goes.
struct StagedEntry
{
    fs::path staged;
    fs::path target;
    bool whole = false;
};

// How a rename of the commit is undone.
enum class Placed { New, Exchanged, MovedAside };

struct DoneEntry
{
    const StagedEntry* entry;
    Placed how;
    fs::path aside;
};

bool existsNoFollow(const fs::path& path, struct stat& info)
{
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

OutputStage::~OutputStage()
{
    discard();
}

bool OutputStage::open(const std::string& folder, const std::string& stageParent)
{
    discard();
    m_folder = normalPath(folder).string();
    m_error = 0;
    m_failedPath.clear();
    m_reasonText.clear();
    const std::string parent = stageParent.empty() ? m_folder : normalPath(stageParent).string();
    // A stage beside the folder proves nothing of the folder itself.
    if (parent != m_folder && ::access(m_folder.c_str(), W_OK | X_OK) != 0)
        return false;
    m_stage = createTemporaryFolder(parent, stagePrefix);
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

void OutputStage::removeAtCommit(const std::string& path)
{
    m_removed.push_back(normalPath(path).string());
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
    s_committing.store(false);
    discard();
    if (const int signal = s_pendingSignal.exchange(0))
        ::raise(signal);
    return placed;
}

bool OutputStage::placeEntries()
{
    if (m_stage.empty())
        return fail(m_folder, ENOENT);
    std::vector<StagedEntry> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(m_stage, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(m_stage);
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

    const FolderLock lock(m_folder);
    // A stop signal waits for the checks and renames to end: the folders the checks make go
    // with a set that fails, and the set is put in place whole or not at all.
    s_committing.store(true);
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

    std::vector<DoneEntry> done;
    // Room for every entry first, so that no allocation can fail between renames.
    done.reserve(entries.size());
    const auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const StagedEntry& entry = *it->entry;
            if (it->how == Placed::New)
                std::rename(entry.target.c_str(), entry.staged.c_str());
            else if (it->how == Placed::Exchanged)
                ::renameat2(AT_FDCWD, entry.staged.c_str(), AT_FDCWD, entry.target.c_str(), RENAME_EXCHANGE);
            else
                std::rename(it->aside.c_str(), entry.target.c_str());
        }
        undoFolders();
    };
    bool placed = true;
    for (std::size_t i = 0; placed && i < entries.size(); ++i) {
        const StagedEntry& entry = entries[i];
        struct stat info {};
        if (!existsNoFollow(entry.target, info)) {
            if ((placed = std::rename(entry.staged.c_str(), entry.target.c_str()) == 0))
                done.push_back({&entry, Placed::New, {}});
        } else if (::renameat2(AT_FDCWD, entry.staged.c_str(), AT_FDCWD, entry.target.c_str(), RENAME_EXCHANGE) == 0) {
            // The old one now lies in the stage, which goes with it.
            done.push_back({&entry, Placed::Exchanged, {}});
        } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // A file system that cannot exchange: the old one is moved aside into the stage.
            const fs::path aside = fs::path(m_stage) / (".replaced-" + std::to_string(i));
            placed = std::rename(entry.target.c_str(), aside.c_str()) == 0;
            if (placed)
                done.push_back({&entry, Placed::MovedAside, aside});
            placed = placed && std::rename(entry.staged.c_str(), entry.target.c_str()) == 0;
        } else {
            placed = false;
        }
        if (!placed) {
            const int reason = errno;
            undo();
            fail(entry.target.string(), reason);
        }
    }
    if (placed)
        for (const std::string& path : m_removed) {
            struct stat info {};
            if (existsNoFollow(path, info) && S_ISREG(info.st_mode))
                ::unlink(path.c_str());
        }
    return placed;
}

void OutputStage::discard()
{
    if (s_runStage.load() == this) {
        s_signalStageSet.store(false);
        s_runStage.store(nullptr);
    }
    if (!m_stage.empty()) {
        std::error_code ignored;
        fs::remove_all(m_stage, ignored);
    }
    m_stage.clear();
    m_whole.clear();
    m_removed.clear();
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
    if (s_committing.load()) {
        s_pendingSignal.store(signal);
        return false;
    }
    if (s_signalStageSet.exchange(false))
        removeTreeForSignal(s_signalStage);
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

bool isOutputStageName(const std::string& name)
{
    return name.rfind(stagePrefix, 0) == 0;
}

} // namespace Zelk::Core
