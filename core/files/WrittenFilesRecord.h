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
// Whether the text is a digest fileDigest gives.
bool isFileDigest(const std::string& text);
// The digests of the files, in their order, several read at once.
std::vector<std::optional<std::string>> fileDigests(const std::vector<std::string>& paths);

// The record's files: "vornik-written-files 1", then "<digest> <path>" a line (a record of an
// earlier version: a name a line, no digest). A path that is absolute, climbs ("..", "."), or
// names the record itself is none of it.
std::vector<WrittenFile> readWrittenFilesRecord(const std::filesystem::path& record);

// Writes the record of the files, sorted by path (replaced, never written through a link
// planted there), and the name of what they came from (an archive's file name) when given.
[[nodiscard]] bool writeWrittenFilesRecord(const std::string& record, const std::vector<WrittenFile>& files,
                                           std::string& reason, const std::string& source = {});
// The name of what the record's files came from; none for a record that names none (one of an
// earlier version).
std::optional<std::string> writtenFilesSource(const std::filesystem::path& record);

// The regular files directly in the folder, by name, sorted, but the record `recordName` (none
// when the folder does not exist).
std::vector<std::string> listRegularFiles(const std::filesystem::path& folder, const std::string& recordName);

// The words that name a record's files and their writer in the lines about them: "map" and
// "distil", "texture" and "export".
struct RecordedFileWords
{
    std::string kind;
    std::string writer;
};

// The record `recordName` of `folder` brought up to date through the stage that takes the run's
// files: `placed` (paths below the folder) is recorded with the digests of their staged copies
// (without placed files the record itself goes). What the record held is settled by the commit,
// from the record it finds in the folder once it holds the folder's lock (another run may have
// committed meanwhile): each recorded file missing from `placed` goes if it still holds what the
// record says was written (a regular file, never a link; read again as it goes), one that
// changed since stays, is named in one of the stage's notes and is recorded no more. A regular
// file at a placed path that the record does not name (the user's own, or one kept so before)
// fails the commit, naming it: it is kept. False when the record cannot be written, with the
// reason.
[[nodiscard]] bool updateWrittenFilesRecord(OutputStage& stage, const std::filesystem::path& folder,
                                            const std::string& recordName, const std::vector<std::string>& placed,
                                            const RecordedFileWords& words, std::string& reason);

} // namespace Zelk::Core
