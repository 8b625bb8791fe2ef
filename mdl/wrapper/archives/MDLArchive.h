#pragma once
// The archive actions' operations: creating, extracting and reading the manifest of MDL archives.

#include "mdl/wrapper/archives/EarlierExtraction.h"

#include <string>
#include <utility>
#include <vector>

namespace Zelk::IRay {

class Context;

using ManifestEntries = std::vector<std::pair<std::string, std::string>>;

// The three archive operations of the archive actions. Each returns 0 on success or a small
// code that the action turns into its message.
namespace ArchiveCode {
enum Create : int {
    Created = 0,
    CreateFailed = 1,
    CreateApiMissing = 2,
    FactoryMissing = 3,
    SourceEmpty = 4,
    SourceNotListable = 5,
    SdkInvalidParameters = 6,
    SdkInvalidExtension = 7,
    SdkInvalidManifest = 8,
    SdkCreationFailed = 9,
    NoModuleFile = 10,
    SeveralModuleFiles = 11,
};
enum Extract : int {
    Extracted = 0,
    ExtractFailed = 1,
    ExtractInvalidParameters = 2,
    ExtractApiMissing = 3,
    ArchiveMissing = 4,
    TargetNotRemovable = 5,
    TargetNotCreatable = 6,
};
enum Manifest : int {
    ManifestRead = 0,
    ManifestPathEmpty = 2,
    ManifestApiMissing = 3,
    ManifestArchiveMissing = 4,
    ManifestUnreadable = 5,
};
} // namespace ArchiveCode

// Packs the folder, which must hold exactly one ".mdl" file directly in it, into an archive
// beside that file with ".mdl" replaced by ".mdr". Fields with an empty key are left out.
[[nodiscard]] int createMDLArchive(Context*& context, std::string& archivePath, const std::string& sourceFolder,
                     const ManifestEntries& entries);
// Unpacks into the subfolder of the output folder named by the archive's base name,
// replacing that subfolder unless the archive lies inside it, and records there the files it
// wrote (EarlierExtraction.h). With `keep`, the subfolder's files that no extraction wrote (and
// those an earlier one wrote and that changed since) stay in the new one where the archive
// holds nothing of their path, named in `*keep` once the stage is committed (what is kept is
// chosen holding the folder, and the changed files are named in the stage's notes); without it
// the subfolder is replaced whole. `*keep` must outlive the commit.
// When a folder of the output cannot be made or replaced, folderProblem (if given) names it
// and the system's reason.
[[nodiscard]] int extractMDLArchive(Context*& context, const std::string& archivePath, const std::string& outputFolder,
                                    std::string* folderProblem = nullptr, EarlierFiles* keep = nullptr);
[[nodiscard]] int getMDLArchiveManifest(Context*& context, ManifestEntries& entries, const std::string& archivePath);
// The same without a runtime started, by our runtime's own archive reading linked into the
// program: the same fields, codes and line naming what is wrong with an unreadable archive,
// logged as the runtime's messages are; problem, when given, receives that line's text.
[[nodiscard]] int readMDLArchiveManifest(ManifestEntries& entries, const std::string& archivePath,
                                         std::string* problem = nullptr);

} // namespace Zelk::IRay
