#pragma once
// What an extraction keeps of the folder an earlier one left: the files that no extraction wrote.

#include "core/files/WrittenFilesRecord.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Zelk::IRay {

// The record an extraction leaves in the folder it writes: ".vornik-extract", the files it
// wrote with their digests (core/files/WrittenFilesRecord.h).
extern const char extractionRecordName[];

// The entries of the earlier folder that a new extraction keeps, by their paths below it.
struct EarlierFiles
{
    // Files and links no extraction wrote (the user's); a folder goes with them, an empty
    // one is not kept.
    std::vector<std::string> kept;
    // Files the earlier extraction wrote that changed since.
    std::vector<std::string> changed;
};

// The regular files below the folder an archive was unpacked into, by their paths from it, with
// their digests: the extraction's record.
std::vector<Core::WrittenFile> extractedFiles(const std::filesystem::path& folder);

// Carries into `staged` (the folder the archive `archive` (its file name) was unpacked into,
// which replaces `earlier` whole) every entry of `earlier` that the new tree has no entry of its
// own at, unless the earlier extraction's record names it as it still is: a file as a second
// link to it (a copy where links are refused), a link as a link to the same name. What the
// archive holds wins over what stood at its path; runs' stages (a folder of the user's named like
// one is kept) and the earlier record are never carried. False, with the reason naming the entry,
// when one cannot be carried (a pipe, a device, a socket; a copy that fails), and when the folder
// holds files another archive's extraction wrote (two archives whose names give one folder, as
// "a.b.mdr" and "a.c.mdr" do), naming that archive. `carry` false finds what would be kept, and
// the refusals, without carrying anything.
[[nodiscard]] bool keepEarlierFiles(const std::filesystem::path& earlier, const std::filesystem::path& staged,
                                    const std::string& archive, EarlierFiles& files, std::string& reason,
                                    bool carry = true);

} // namespace Zelk::IRay
