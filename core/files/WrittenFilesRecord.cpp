#include "core/files/WrittenFilesRecord.h"

#include "core/cpus/AnotherCpu.h"
#include "core/cpus/UsableCpus.h"
#include "core/digest/Md5.h"
#include "core/files/CommitPlan.h"
#include "core/files/OutputStage.h"
#include "core/files/ReplacingFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <latch>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {

namespace {

namespace fs = std::filesystem;

const char recordHeader[] = "vornik-written-files 1";
const std::string sourcePrefix = "from ";
constexpr std::size_t digestLength = 32;

// A path a record may name: relative, below its folder, one line.
bool isRecordablePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.back() == '/' || path.find('\n') != std::string::npos)
        return false;
    for (const fs::path& part : fs::path(path))
        if (part.empty() || part == "." || part == "..")
            return false;
    return true;
}

} // namespace

bool isFileDigest(const std::string& text)
{
    return text.size() == digestLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<std::string> fileDigest(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {};
    Md5Stream stream;
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[1 << 16];
    for (ssize_t n = 0; read && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            read = false;
        else
            stream.add(buffer, std::size_t(n));
    }
    ::close(fd);
    if (!read)
        return std::nullopt;
    std::string text;
    char pair[3];
    for (const std::uint8_t byte : stream.finish()) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::vector<std::optional<std::string>> fileDigests(const std::vector<std::string>& paths)
{
    // Read side by side, as many at once as the process has CPUs: a run's files are read back at
    // its end, when nothing else is left to run (a distil's maps, megabytes each).
    std::vector<std::optional<std::string>> digests(paths.size());
    std::atomic<std::size_t> next{0};
    auto digestSome = [&] {
        for (std::size_t i = next++; i < paths.size(); i = next++)
            digests[i] = fileDigest(paths[i]);
    };
    const std::size_t helpers = std::min<std::size_t>(usableCpuCount(), paths.size()) - (paths.empty() ? 0 : 1);
    // Shared with the helpers: the last one's count_down may still touch it after the wait ends.
    const auto done = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(helpers));
    for (std::size_t h = 0; h < helpers; ++h)
        runOnAnotherCpu([&digestSome, done] {
            digestSome();
            done->count_down();
        });
    digestSome();
    done->wait();
    return digests;
}

std::vector<WrittenFile> readWrittenFilesRecord(const fs::path& record)
{
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    const bool digests = !lines.empty() && lines.front() == recordHeader;
    const std::string recordName = record.filename().string();
    std::vector<WrittenFile> files;
    for (std::size_t i = digests ? 1 : 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        WrittenFile file{line, {}};
        if (digests) {
            if (line.size() <= digestLength + 1 || line[digestLength] != ' ' ||
                !isFileDigest(line.substr(0, digestLength)))
                continue;
            file = {line.substr(digestLength + 1), line.substr(0, digestLength)};
        }
        if (isRecordablePath(file.path) && file.path != recordName)
            files.push_back(std::move(file));
    }
    return files;
}

bool writeWrittenFilesRecord(const std::string& record, const std::vector<WrittenFile>& files, std::string& reason,
                             const std::string& source)
{
    std::vector<WrittenFile> sorted = files;
    // In one order whatever order the folder lists them in: the same run gives the same bytes.
    std::sort(sorted.begin(), sorted.end(), [](const WrittenFile& a, const WrittenFile& b) { return a.path < b.path; });
    std::string text = std::string(recordHeader) + '\n';
    // A line no file line can be (it starts with no digest): a reader of an earlier version passes it over.
    if (!source.empty() && source.find('\n') == std::string::npos)
        text += sourcePrefix + source + '\n';
    for (const WrittenFile& file : sorted)
        if (isRecordablePath(file.path) && isFileDigest(file.digest))
            text += file.digest + ' ' + file.path + '\n';
    std::error_code made;
    fs::create_directories(fs::path(record).parent_path(), made);
    return replaceFileContent(record, text.data(), text.size(), reason);
}

std::optional<std::string> writtenFilesSource(const fs::path& record)
{
    std::ifstream in(record);
    std::string line;
    if (!std::getline(in, line) || line != recordHeader || !std::getline(in, line) || line.rfind(sourcePrefix, 0) != 0)
        return std::nullopt;
    return line.substr(sourcePrefix.size());
}

std::vector<std::string> listRegularFiles(const fs::path& folder, const std::string& recordName)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::regular && it->path().filename() != recordName)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// What the commit decides under the folder's lock from the record it finds there: the removals
// of the files the run no longer writes, and the refusal of a placed path an unrecorded file holds.
bool settleEarlierRecord(OutputStage& stage, const fs::path& folder, const std::string& recordName,
                         const std::set<std::string>& placed, const RecordedFileWords& words, std::string& failedPath,
                         std::string& reason)
{
    const fs::path record = folder / recordName;
    const std::vector<WrittenFile> recorded = readWrittenFilesRecord(record);
    std::set<std::string> recordedPaths;
    for (const WrittenFile& file : recorded) {
        recordedPaths.insert(file.path);
        if (placed.count(file.path))
            continue;
        const std::string path = (folder / file.path).string();
        struct stat info
        {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // The removal reads the file as it goes, and keeps it (naming it) when it changed; a name
        // recorded without a digest has nothing to tell it by and stays.
        const CommitRemoval removal{path, file.digest, words.kind, words.writer};
        if (file.digest.empty())
            stage.noteAtCommit(keptChangedFileLine(removal, path));
        else
            stage.removeAtCommit(removal);
    }
    for (const std::string& name : placed) {
        const std::string path = (folder / name).string();
        struct stat info
        {};
        if (!recordedPaths.count(name) && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            failedPath = path;
            reason = "the file there is no " + words.kind + " an earlier " + words.writer +
                     " wrote (yours, or one it kept as changed since): it is kept; move it away for the " +
                     words.writer + " to write its own";
            return false;
        }
    }
    if (placed.empty())
        if (const std::optional<std::string> digest = fileDigest(record.string()))
            stage.removeAtCommit({record.string(), *digest, "record", words.writer});
    return true;
}

} // namespace

bool updateWrittenFilesRecord(OutputStage& stage, const fs::path& folder, const std::string& recordName,
                              const std::vector<std::string>& placed, const RecordedFileWords& words,
                              std::string& reason)
{
    const std::set<std::string> paths(placed.begin(), placed.end());
    stage.decideAtCommit([&stage, folder, recordName, paths, words](std::string& failedPath, std::string& why) {
        return settleEarlierRecord(stage, folder, recordName, paths, words, failedPath, why);
    });
    if (paths.empty())
        return true;
    const fs::path record = folder / recordName;
    std::vector<std::string> staged;
    for (const std::string& path : paths)
        staged.push_back(stage.stagedPath((folder / path).string()));
    const std::vector<std::optional<std::string>> digests = fileDigests(staged);
    std::vector<WrittenFile> files;
    std::size_t i = 0;
    for (const std::string& path : paths) {
        const std::optional<std::string>& digest = digests[i++];
        if (!digest) {
            reason = "'" + (folder / path).string() + "' cannot be read back";
            return false;
        }
        files.push_back({path, *digest});
    }
    // Replaced, never written through: a link planted at the record's name stays outside.
    return writeWrittenFilesRecord(stage.stagedPath(record.string()), files, reason);
}

} // namespace Zelk::Core
