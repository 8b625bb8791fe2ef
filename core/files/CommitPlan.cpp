#include "core/files/CommitPlan.h"

#include "core/files/StageMarker.h"
#include "core/files/WrittenFilesRecord.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {

const char commitPlanName[] = ".vornik-stage-plan";

namespace {

namespace fs = std::filesystem;

// The file's first line; a plan of another version is not read.
const char planHeader[] = "vornik-commit-plan 3";
// A plan longer than this is not one a run wrote.
constexpr std::size_t planSizeLimit = 64u << 20;

std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// A path as one word: bytes that would end it, and "%", as "%XX".
std::string escaped(const std::string& path)
{
    std::string word;
    for (const unsigned char c : path) {
        if (c <= ' ' || c == '%' || c == 0x7f) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            word += hex;
        } else {
            word += char(c);
        }
    }
    return word;
}

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The path a word spells; false for a malformed word or a path a plan never names.
bool unescaped(std::string_view word, std::string& path)
{
    path.clear();
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            path += word[i];
            continue;
        }
        if (i + 2 >= word.size())
            return false;
        const int high = hexDigit(word[i + 1]), low = hexDigit(word[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        path += char(high * 16 + low);
        i += 2;
    }
    if (path.empty() || path.size() >= PATH_MAX || path.front() == '/')
        return false;
    for (const fs::path& part : fs::path(path))
        if (part.empty() || part == "." || part == "..")
            return false;
    return path.back() != '/';
}

std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

bool entryExists(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Every folder from `base` down to `folder` (below it) is a folder, never a link; missing ones
// are made when `make` says so. False, errno set, otherwise.
bool realFolders(const fs::path& base, const fs::path& folder, bool make)
{
    fs::path at = base;
    for (const fs::path& part : folder) {
        at /= part;
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            if (!make || errno != ENOENT || ::mkdir(at.c_str(), 0777) != 0)
                return false;
        } else if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

bool isFolder(const fs::path& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Keeps what the target holds at the aside name: a second link to a file that a file replaces,
// so that the target is never missing; moved there otherwise (a folder, a file a folder
// replaces, a file system without links). False, errno set.
bool setAside(const fs::path& staged, const fs::path& target, const fs::path& aside)
{
    if (!entryExists(target))
        return errno == ENOENT;
    if (!isFolder(target) && !isFolder(staged) && ::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), 0) == 0)
        return true;
    return std::rename(target.c_str(), aside.c_str()) == 0;
}

// Puts the step's staged entry at its target, what it replaces kept aside first; false, errno
// set, when it cannot. Every state a cut leaves is told by names alone: the staged entry in the
// stage (not done), with an aside entry (set aside, target to take), or gone (done).
bool doStep(const fs::path& staged, const fs::path& target, const fs::path& aside)
{
    if (!entryExists(aside) && !setAside(staged, target, aside))
        return false;
    return std::rename(staged.c_str(), target.c_str()) == 0;
}

// Puts back what the step replaced, when the step is done or its target set aside; false,
// errno set, when a rename fails (the target then holds what it should not, or nothing).
bool undoStep(const fs::path& staged, const fs::path& target, const fs::path& aside)
{
    if (!entryExists(staged) && entryExists(target) && std::rename(target.c_str(), staged.c_str()) != 0)
        return false;
    if (!entryExists(aside))
        return true;
    // A target still there is what the aside entry links to; a folder set aside was moved, so
    // a target there is another's (a run that made the folder meanwhile), which stays.
    if (entryExists(target)) {
        if (isFolder(aside)) {
            errno = EEXIST;
            return false;
        }
        return ::unlink(aside.c_str()) == 0 || errno == ENOENT;
    }
    return std::rename(aside.c_str(), target.c_str()) == 0;
}

} // namespace

std::string keptChangedFileLine(const CommitRemoval& removal, const std::string& path)
{
    return "The " + removal.kind + " '" + path + "' that an earlier " + removal.writer +
           " wrote has changed since: it is kept, and no longer recorded as the " + removal.writer + "'s";
}

std::string asidePath(const std::string& stage, std::size_t step)
{
    return (fs::path(stage) / (std::string(stageNamePrefix) + "replaced-" + std::to_string(step))).string();
}

bool flushToDisk(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return flushed;
}

bool writeCommitPlan(const std::string& stage, const CommitPlan& plan)
{
    std::string text = std::string(planHeader) + '\n';
    for (const CommitStep& step : plan.steps)
        text += "rename " + escaped(step.staged) + ' ' + escaped(step.target) + '\n';
    for (const CommitRemoval& removal : plan.removed)
        text += "remove " + removal.digest + ' ' + escaped(removal.kind) + ' ' + escaped(removal.writer) + ' ' +
                escaped(removal.path) + '\n';
    char end[96];
    std::snprintf(end, sizeof end, "end %zu %zu %016" PRIx64 "\n", plan.steps.size(), plan.removed.size(), fnv1a(text));
    text += end;

    const std::string path = (fs::path(stage) / commitPlanName).string();
    const std::string part = path + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(part.c_str());
            errno = error;
            return false;
        }
        written += std::size_t(n);
    }
    const bool flushed = ::fsync(fd) == 0;
    const int error = errno;
    if (::close(fd) != 0 || !flushed || std::rename(part.c_str(), path.c_str()) != 0) {
        const int reason = flushed ? errno : error;
        ::unlink(part.c_str());
        errno = reason;
        return false;
    }
    return flushToDisk(stage);
}

PlanReading readCommitPlan(const std::string& stage, CommitPlan& plan)
{
    plan = {};
    const std::string path = (fs::path(stage) / commitPlanName).string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? PlanReading::Missing : PlanReading::Damaged;
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || text.size() + std::size_t(n) > planSizeLimit) {
            const int error = n < 0 ? errno : EFBIG;
            ::close(fd);
            errno = error;
            return PlanReading::Damaged;
        }
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);

    const std::size_t endAt = text.rfind("\nend ");
    if (text.rfind(std::string(planHeader) + '\n', 0) != 0 || endAt == std::string::npos || text.back() != '\n')
        return PlanReading::Damaged;
    const std::string_view body(text.data(), endAt + 1);
    // What was read of a damaged plan is none of it.
    const auto damaged = [&plan] {
        plan = {};
        return PlanReading::Damaged;
    };
    char expectedEnd[96];
    std::string_view lines = body.substr(sizeof planHeader);
    while (!lines.empty()) {
        const std::size_t lineEnd = lines.find('\n');
        const std::vector<std::string_view> words = wordsOf(lines.substr(0, lineEnd));
        lines.remove_prefix(lineEnd + 1);
        if (words.size() == 3 && words[0] == "rename" && plan.removed.empty()) {
            CommitStep step;
            if (!unescaped(words[1], step.staged) || !unescaped(words[2], step.target) ||
                isOutputStageName(fs::path(step.target).begin()->string()) ||
                isOutputStageName(fs::path(step.staged).begin()->string()))
                return damaged();
            plan.steps.push_back(std::move(step));
        } else if (words.size() == 5 && words[0] == "remove") {
            CommitRemoval removal{{}, std::string(words[1]), {}, {}};
            if (!isFileDigest(removal.digest) || !unescaped(words[2], removal.kind) ||
                !unescaped(words[3], removal.writer) || !unescaped(words[4], removal.path) ||
                isOutputStageName(fs::path(removal.path).begin()->string()))
                return damaged();
            plan.removed.push_back(std::move(removal));
        } else {
            return damaged();
        }
    }
    std::snprintf(expectedEnd, sizeof expectedEnd, "end %zu %zu %016" PRIx64 "\n", plan.steps.size(), plan.removed.size(),
                  fnv1a(body));
    if (text.substr(endAt + 1) != expectedEnd)
        return damaged();
    return PlanReading::Read;
}

CommitOutcome applyCommitPlan(const std::string& parent, const std::string& stage, const CommitPlan& plan)
{
    CommitOutcome outcome;
    std::set<std::string> changedFolders{stage};
    // Every step is put back that can be, past one that cannot.
    const auto undo = [&](std::size_t failed) {
        outcome.result = CommitOutcome::Result::Undone;
        for (std::size_t i = failed + 1; i-- > 0;) {
            const CommitStep& step = plan.steps[i];
            if (!undoStep(fs::path(stage) / step.staged, fs::path(parent) / step.target, asidePath(stage, i)) &&
                outcome.result == CommitOutcome::Result::Undone) {
                outcome.result = CommitOutcome::Result::UndoFailed;
                outcome.undoFailedStep = i;
                outcome.undoError = errno != 0 ? errno : EIO;
            }
        }
    };
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const CommitStep& step = plan.steps[i];
        const fs::path staged = fs::path(stage) / step.staged;
        const fs::path target = fs::path(parent) / step.target;
        if (!realFolders(stage, fs::path(step.staged).parent_path(), false) || !entryExists(staged))
            continue;
        if (!realFolders(parent, fs::path(step.target).parent_path(), true) ||
            !doStep(staged, target, asidePath(stage, i))) {
            outcome.failedStep = i;
            outcome.error = errno != 0 ? errno : EIO;
            undo(i);
            return outcome;
        }
        // The folders a step made are new entries of the folders above them.
        for (fs::path folder = fs::path(step.target).parent_path();; folder = folder.parent_path()) {
            if (!changedFolders.insert((fs::path(parent) / folder).string()).second || folder.empty())
                break;
        }
    }
    // What the renames did reaches the disk before anything goes. The renames are done and
    // stay: a folder that cannot be flushed is left to the file system's own write-back.
    for (const std::string& folder : changedFolders)
        (void)flushToDisk(folder);
    // Each file is read again just before it goes: one the user wrote there since its writer
    // recorded it (during a wait for the folder, or before a killed commit is finished) stays.
    for (const CommitRemoval& removal : plan.removed) {
        const fs::path path = fs::path(parent) / removal.path;
        struct stat info {};
        if (!realFolders(parent, fs::path(removal.path).parent_path(), false) || ::lstat(path.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        if (fileDigest(path.string()) == removal.digest)
            ::unlink(path.c_str());
        else
            outcome.keptChanged.push_back(removal);
    }
    return outcome;
}

} // namespace Zelk::Core
