#pragma once
// The record a writer keeps of the files it placed in a folder, each with the digest of what it
// wrote: what tells its stale files from the user's, and from its own that the user edited since.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::Core {

class OutputStage;

// One file of a record: its path below the record's folder and the digest of its bytes as
// written (fileDigest); an empty digest for a name an earlier version recorded without one.
struct WrittenFile
{
    std::string path;
    std::string digest;
};

// The digest of the file's bytes, 32 hexadecimal digits of their MD5; none when the file cannot
// be read or is no regular file (a link is never followed).
std::optional<std::string> fileDigest(const std::string& path);
// The digests of the files, in their order, several read at once.
std::vector<std::optional<std::string>> fileDigests(const std::vector<std::string>& paths);

// The record's files: "vornik-written-files 1", then "<digest> <path>" a line (a record of an
// earlier version: a name a line, no digest). A path that is absolute, climbs ("..", "."), or
// names the record itself is none of it.
std::vector<WrittenFile> readWrittenFilesRecord(const std::filesystem::path& record);

// Writes the record of the files, sorted by path (replaced, never written through a link
// planted there).
[[nodiscard]] bool writeWrittenFilesRecord(const std::string& record, const std::vector<WrittenFile>& files,
                                           std::string& reason);

// The regular files directly in the folder, by name, sorted, but the record `recordName` (none
// when the folder does not exist).
std::vector<std::string> listRegularFiles(const std::filesystem::path& folder, const std::string& recordName);

// The record `recordName` of `folder` brought up to date through the stage that takes the run's
// files: each recorded file missing from `placed` (paths below the folder) goes when the commit
// succeeds if it still holds what the record says was written (a regular file, never a link);
// one that changed since stays, is named in `changed` (its path in the folder) and is recorded
// no more. Then `placed` is recorded with the digests of their staged copies; without placed
// files the record itself goes. False when the record cannot be written, with the reason.
[[nodiscard]] bool updateWrittenFilesRecord(OutputStage& stage, const std::filesystem::path& folder,
                                            const std::string& recordName, const std::vector<std::string>& placed,
                                            std::vector<std::string>& changed, std::string& reason);

} // namespace Zelk::Core
