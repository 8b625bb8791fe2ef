/*
 * Works out which entries of an earlier extraction's folder must survive when a newly unpacked
 * tree takes its place. extractedFiles lists an unpacked tree's files with their digests; stored
 * in the folder as a record, such a list lets keepEarlierFiles tell the archive's files from the
 * user's the next time. keepEarlierFiles then walks the earlier folder and links or copies what
 * the staged tree lacks into it. Nothing in the earlier folder is removed or rewritten here.
 */
#include "mdl/wrapper/archives/EarlierExtraction.h"

#include "core/files/StageMarker.h"
#include "core/files/WrittenFilesRecord.h"

#include <algorithm>
#include <map>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Zelk::IRay {

const char extractionRecordName[] = ".vornik-extract";

namespace {

namespace fs = std::filesystem;

std::string uncarriedReason(const fs::path& entry)
{
    return "'" + entry.string() + "' is no file, folder or link: it cannot be kept in the new extraction";
}

// Puts `from` at `to` as it is: a second link to a file (a copy where the system refuses one),
// a link to the same name. False, with the reason, for anything else.
bool carryEntry(const fs::path& from, const fs::path& to, fs::file_type type, std::string& reason)
{
    std::error_code error;
    if (type == fs::file_type::regular) {
        // A second link shares the file's data, so a large file costs no copying. The copy below
        // is for cases such as two file systems, where link() fails.
        if (::link(from.c_str(), to.c_str()) == 0)
            return true;
        fs::copy_file(from, to, error);
    } else if (type == fs::file_type::symlink) {
        // The target text is reproduced as it stands, so a relative or dangling link is kept too.
        const fs::path target = fs::read_symlink(from, error);
        if (!error)
            fs::create_symlink(target, to, error);
    } else {
        reason = uncarriedReason(from);
        return false;
    }
    if (error)
        reason = "'" + from.string() + "' cannot be kept in the new extraction: " + error.message();
    return !error;
}

} // namespace

std::vector<Core::WrittenFile> extractedFiles(const fs::path& folder)
{
    std::vector<Core::WrittenFile> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // symlink_status looks at the entry itself, so a link to a file is not recorded as a file.
        if (it->symlink_status(ignored).type() != fs::file_type::regular)
            continue;
        // A file whose digest cannot be had gets no entry, so a later extraction counts it among
        // the files no extraction wrote.
        if (const std::optional<std::string> digest = Core::fileDigest(it->path().string()))
            files.push_back({it->path().lexically_relative(folder).string(), *digest});
    }
    return files;
}

// Paths are appended to `files` without clearing it, so a second call with the same object needs
// it emptied first. After a refusal the lists may be partly filled.
bool keepEarlierFiles(const fs::path& earlier, const fs::path& staged, const std::string& archive, EarlierFiles& files,
                      std::string& reason, bool carry)
{
    std::map<std::string, std::string> recorded;
    for (Core::WrittenFile& file : Core::readWrittenFilesRecord(earlier / extractionRecordName))
        recorded.emplace(std::move(file.path), std::move(file.digest));
    // Another archive's files are not this one's to replace or remove.
    if (const std::optional<std::string> source = Core::writtenFilesSource(earlier / extractionRecordName);
        source && *source != archive && !recorded.empty()) {
        reason = "it holds the files that the archive '" + *source + "' extracted, whose name gives the folder '" +
                 earlier.filename().string() + "' too: they are kept";
        return false;
    }

    std::error_code error;
    // A link or a file where the folder was is replaced whole.
    if (!fs::is_directory(fs::symlink_status(earlier, error)))
        return true;
    for (fs::recursive_directory_iterator it(earlier, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string path = it->path().lexically_relative(earlier).string();
        std::error_code ignored;
        const fs::file_type type = it->symlink_status(ignored).type();
        const fs::path to = staged / path;
        const bool runStage = Core::isOutputStageName(name) &&
                              Core::stageState(it->path().parent_path().string(), name) != Core::StageState::NotAStage;
        // A folder on both sides is entered: with "tex/a.png" in both trees and "tex/mine.png"
        // only in the earlier one, "tex" and "a.png" are passed over and "mine.png" is kept. Where
        // the new tree has a file in place of an earlier folder, nothing below that folder is
        // looked at. The record's name is special at the top level only.
        if (runStage || (it.depth() == 0 && name == extractionRecordName) ||
            fs::symlink_status(to, ignored).type() != fs::file_type::not_found) {
            // The archive's own entry stands there: a folder of both is walked for what else
            // the earlier one holds.
            if (type != fs::file_type::directory || !fs::is_directory(fs::symlink_status(to, ignored)) || runStage)
                it.disable_recursion_pending();
            continue;
        }
        if (type == fs::file_type::directory) {
            // Made when something below it is kept.
            continue;
        }
        const auto record = recorded.find(path);
        const bool wasWritten = record != recorded.end();
        // An unchanged file of the earlier extraction is dropped, since the new archive no longer
        // holds it. If its digest cannot be read the comparison is false, and the file is kept as
        // changed.
        if (wasWritten && type == fs::file_type::regular && Core::fileDigest(it->path().string()) == record->second)
            continue;
        // Without `carry` nothing is created, so an entry of the wrong type is refused here, but a
        // failing copy only shows when carrying.
        if (!carry) {
            if (type != fs::file_type::regular && type != fs::file_type::symlink) {
                reason = uncarriedReason(it->path());
                return false;
            }
            (wasWritten ? files.changed : files.kept).push_back(path);
            continue;
        }
        std::error_code made;
        fs::create_directories(to.parent_path(), made);
        if (made) {
            reason = "'" + it->path().string() + "' cannot be kept in the new extraction: " + made.message();
            return false;
        }
        if (!carryEntry(it->path(), to, type, reason))
            return false;
        (wasWritten ? files.changed : files.kept).push_back(path);
    }
    // The walk also ends on a read error, so this is tested before the lists are taken as
    // complete.
    if (error) {
        reason = "'" + earlier.string() + "' cannot be read: " + error.message();
        return false;
    }
    // Directory iteration has no fixed order; sorting makes the lists the same from run to run.
    std::sort(files.kept.begin(), files.kept.end());
    std::sort(files.changed.begin(), files.changed.end());
    return true;
}

} // namespace Zelk::IRay
