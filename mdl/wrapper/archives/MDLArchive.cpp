/*
 * Creates and unpacks MDL archives through the runtime's archive interface, and reads their
 * manifests through it or through a reader linked into the program. Outcomes come back as
 * ArchiveCode values. Extraction unpacks into a staging folder, lists what the archive wrote,
 * checks what of the old folder is to be kept, and leaves the carrying over to a step run at
 * commit. A stage of its own is committed before returning, while a stage of the run is left for
 * its owner to commit.
 */
#include "mdl/wrapper/archives/MDLArchive.h"

#include "core/files/CommitPlan.h"
#include "core/files/OutputStage.h"

#include "mdl/wrapper/Utf8Paths.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/MDLLogMgr.h"

#include "platform/mdl_runtime/src/zip/ArchiveManifest.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

namespace Zelk::IRay {

namespace {

using namespace ArchiveCode;
using Zelk::Core::fileExists;

// Gives an empty handle when the context is null, is no IRayContext or has no runtime interface,
// so callers need a single test.
mi::base::Handle<mi::neuraylib::IMdl_archive_api> archiveApi(Context* context)
{
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext || !sdkContext->getNeuray())
        return {};
    return mi::base::Handle<mi::neuraylib::IMdl_archive_api>(
        sdkContext->getNeuray()->get_api_component<mi::neuraylib::IMdl_archive_api>());
}

QString toQ(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The absolute path in the platform's separators; empty for an empty path.
std::string nativePathOf(const std::string& path)
{
    const std::optional<std::string> absolute = Zelk::Core::absoluteFilePath(path);
    return absolute ? Zelk::Core::toNativeSeparators(*absolute).value_or(std::string()) : std::string();
}

// Whether `path` is the folder `folder` or lies inside it, links resolved.
bool isInside(const std::string& path, const std::string& folder)
{
    const QString canonicalPath = QFileInfo(toQ(path)).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(toQ(folder)).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing path counts as
    // outside.
    if (canonicalPath.isEmpty() || canonicalFolder.isEmpty())
        return false;
    // The added "/" keeps siblings apart: "/out/pkg2/a.mdr" starts with "/out/pkg" but not with
    // "/out/pkg/".
    return canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

// Turns the key and value pairs into the runtime's array of "Manifest_field" structures. The
// result is an empty handle if the factory cannot make the array, and an array of length zero if
// no pair has a key.
mi::base::Handle<mi::IDynamic_array> manifestFields(mi::neuraylib::IFactory& factory, const ManifestEntries& entries)
{
    mi::base::Handle<mi::IDynamic_array> fields(factory.create<mi::IDynamic_array>("Manifest_field[]"));
    if (!fields)
        return fields;
    // Pairs are filtered first because the array's length is set before its elements are filled:
    // two pairs, one with an empty key, must give length 1 and no blank field.
    ManifestEntries kept;
    for (const auto& entry : entries)
        if (!entry.first.empty())
            kept.push_back(entry);
    if (kept.empty())
        return fields;
    fields->set_length(kept.size());
    for (mi::Size i = 0; i < kept.size(); ++i) {
        const mi::base::Handle<mi::IStructure> field(fields->get_element<mi::IStructure>(i));
        if (!field)
            continue;
        const mi::base::Handle<mi::IString> key(field->get_value<mi::IString>("key"));
        const mi::base::Handle<mi::IString> value(field->get_value<mi::IString>("value"));
        if (key)
            key->set_c_str(kept[i].first.c_str());
        if (value)
            value->set_c_str(kept[i].second.c_str());
    }
    return fields;
}

} // namespace

int createMDLArchive(Context*& context, std::string& archivePath, const std::string& sourceFolder,
                     const ManifestEntries& entries)
{
    if (sourceFolder.empty())
        return SourceEmpty;
    const std::optional<std::vector<std::string>> listed = Zelk::Core::listFiles(sourceFolder, {"mdl"}, false);
    if (!listed)
        return SourceNotListable;
    const std::vector<std::string>& modules = *listed;
    if (modules.empty())
        return NoModuleFile;
    if (modules.size() > 1)
        return SeveralModuleFiles;

    // Only an exact ".mdl" is a module file ("pkg.MDL" is no module the archive would list).
    const std::string& module = modules.front();
    // The length test comes first: for a name shorter than four characters, size() - 4 would wrap
    // round and compare() would throw.
    if (module.size() < 4 || module.compare(module.size() - 4, 4, ".mdl") != 0)
        return CreateFailed;
    // The folder is the package: the archive of "pk/" (module "::pk::m") is "pk.mdr", written
    // into the folder, whatever its module is called.
    std::filesystem::path package = std::filesystem::path(nativePathOf(sourceFolder)).lexically_normal();
    // A trailing separator leaves the path without a file name: "/w/pk/" becomes "/w/pk" here, so
    // that "pk" can name the archive.
    if (!package.has_filename())
        package = package.parent_path();
    // The root folder has no name to give to an archive.
    if (package.filename().empty())
        return CreateFailed;
    // "/w/pk" gives "/w/pk/pk.mdr". The extension is appended to the text, not set as a
    // replacement, so a folder called "pk.v2" gives "pk.v2.mdr" and keeps its own dot.
    const std::string native = (package / package.filename()).string() + ".mdr";

    const auto api = archiveApi(context);
    if (!api)
        return CreateApiMissing;
    // This cast cannot give null: archiveApi returned an interface only because the same cast
    // succeeded.
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext->getFactory())
        return FactoryMissing;
    const auto fields = manifestFields(*sdkContext->getFactory(), entries);

    // The runtime replaces an old archive only once the new one is complete; in the run's
    // stage, the new one takes the old one's mode, as the runtime gives it beside the old one.
    const std::string nativeSource = nativePathOf(sourceFolder);
    const std::string written = Zelk::Core::stagedPath(native);
    // The runtime writes to the staged path. When that equals the final path, the mode is not
    // touched below.
    const mi::Sint32 result = api->create_archive(nativeSource.c_str(), written.c_str(), fields.get());
    if (struct stat old {}; result >= 0 && written != native && ::stat(native.c_str(), &old) == 0)
        ::chmod(written.c_str(), old.st_mode & 07777);
    // The four results with a meaning of their own get their own code; other negative ones become
    // CreateFailed after the switch.
    switch (result) {
    case -1:
        return SdkInvalidParameters;
    case -2:
        return SdkInvalidExtension;
    case -3:
        return SdkInvalidManifest;
    case -4:
        return SdkCreationFailed;
    default:
        break;
    }
    if (result < 0)
        return CreateFailed;
    // The caller is told the final path, even if the archive still stands at its staged one. On
    // failure archivePath keeps its old value.
    archivePath = native;
    return Created;
}

int extractMDLArchive(Context*& context, const std::string& archivePath, const std::string& outputFolder,
                      std::string* folderProblem, EarlierFiles* keep)
{
    // Fills in the problem text if the caller asked for it and hands the code back, so each
    // failure below is a single return.
    const auto folderFailure = [folderProblem](int code, const std::string& path, const std::string& reason) {
        if (folderProblem)
            *folderProblem = "'" + path + "': " + reason;
        return code;
    };
    if (archivePath.empty() || outputFolder.empty())
        return ExtractInvalidParameters;
    const auto api = archiveApi(context);
    if (!api)
        return ExtractApiMissing;
    // A path that cannot be made absolute becomes empty and is reported as a missing archive.
    const std::string archive = Zelk::Core::absoluteFilePath(archivePath).value_or(std::string());
    if (!fileExists(archive))
        return ArchiveMissing;
    // The archive's base name picks the folder: "/in/a.b.mdr" extracted to "/out" goes to
    // "/out/a", which is why two archives can share one target.
    const std::optional<std::string> base = Zelk::Core::baseName(archive);
    const std::optional<std::string> joined = base ? Zelk::Core::joinPath(outputFolder, *base) : std::nullopt;
    if (!joined)
        return ExtractFailed;
    const std::string& target = *joined;

    // Removing the target must never take the archive with it.
    const QFileInfo targetInfo(toQ(target));
    // exists() follows links and is false for a dangling one, so isSymLink is asked separately.
    if (targetInfo.isSymLink() || targetInfo.exists()) {
        if (isInside(archive, target))
            return folderFailure(TargetNotRemovable, target, "it holds the archive '" + archive + "' being extracted");
        // A plain file at the target is refused, with the system's text for EEXIST although no
        // call failed. A link is let through, whatever it points to, and is replaced itself.
        if (!targetInfo.isSymLink() && !targetInfo.isDir())
            return folderFailure(TargetNotCreatable, target, std::strerror(EEXIST));
    }
    const std::string parent = std::filesystem::path(target).parent_path().string();
    std::error_code made;
    // create_directories can return false without setting an error; ENOTDIR then supplies the
    // reason.
    if (!Zelk::Core::dirExists(parent) && !std::filesystem::create_directories(parent, made))
        return folderFailure(TargetNotCreatable, parent, made ? made.message() : std::strerror(ENOTDIR));

    // The archive unpacks into a folder of the run's stage (or of its own), which replaces the
    // target as a whole only when complete: a refused or damaged archive leaves the old
    // target as it was.
    Zelk::Core::OutputStage ownStage;
    Zelk::Core::OutputStage* stage = Zelk::Core::stageFor(target, ownStage, parent);
    const std::string staging = stage ? stage->stagedPath(target) : std::string();
    // mkdir fails if the folder already exists, so the archive is unpacked into a new, empty one
    // and the listing below finds only its files.
    if (!stage || ::mkdir(staging.c_str(), 0777) != 0)
        return folderFailure(TargetNotCreatable, parent, std::strerror(errno));
    stage->replaceWhole(target);
    const std::string nativeArchive = Zelk::Core::toNativeSeparators(archive).value_or(std::string());
    const std::string nativeStaging = Zelk::Core::toNativeSeparators(staging).value_or(std::string());
    const mi::Sint32 result = api->extract_archive(nativeArchive.c_str(), nativeStaging.c_str());
    // Returning here leaves the stage's commit undone, so the old target stays.
    if (result < 0)
        return result == -1 ? ExtractInvalidParameters : ExtractFailed;
    // This listing must come before the user's files are carried in and before the record is
    // written. Otherwise the record would name the user's files as written by the archive, and the
    // next extraction would drop those left unchanged.
    const std::vector<Zelk::Core::WrittenFile> extracted = extractedFiles(staging);
    const std::string archiveName = std::filesystem::path(archive).filename().string();
    std::string reason;
    const std::string wholeHint = " (--replace-whole replaces the folder whole)";
    // Checked now for the line of what cannot be kept, and chosen again holding the folder: what
    // the user or another run put there while this one waited for it is kept too.
    if (keep && !keepEarlierFiles(target, staging, archiveName, *keep, reason, false))
        return folderFailure(TargetNotRemovable, target, reason + wholeHint);
    // The step may run after this function has returned, when the stage belongs to the run, so the
    // paths are captured by value. `keep` and `stage` are captured as pointers and must still be
    // valid at the commit.
    if (keep)
        stage->decideAtCommit(
            [target, staging, archiveName, keep, wholeHint, stage](std::string& failedPath, std::string& why) {
                *keep = {};
                // The lists were emptied just above because the earlier check filled them and
                // keepEarlierFiles appends; each path would otherwise appear twice. This call
                // carries the files, since `carry` is true by default.
                if (!keepEarlierFiles(target, staging, archiveName, *keep, why)) {
                    failedPath = target;
                    why += wholeHint;
                    return false;
                }
                // The notes name changed files by absolute path, below the final folder and not
                // the staging one.
                const std::filesystem::path folder = std::filesystem::absolute(target).lexically_normal();
                for (const std::string& changed : keep->changed)
                    stage->noteAtCommit(Zelk::Core::keptChangedFileLine({changed, {}, "file", "extraction"},
                                                                        (folder / changed).string()));
                return true;
            });
    // The record is put into the staging folder before the commit, so it arrives in the target
    // together with the files it describes. It also stores the archive's name, by which
    // keepEarlierFiles later recognises another archive's folder.
    if (!Zelk::Core::writeWrittenFilesRecord((std::filesystem::path(staging) / extractionRecordName).string(),
                                             extracted, reason, archiveName))
        return folderFailure(TargetNotCreatable, target, reason);
    // For a stage of the run, Extracted means unpacked and ready, with the target replaced only at
    // that stage's commit.
    if (stage == &ownStage && !ownStage.commit())
        return folderFailure(TargetNotRemovable, ownStage.failedPath(), ownStage.reason());
    return Extracted;
}

namespace {

// The checks of a manifest read before the archive is opened, and the path it is opened by.
int manifestArchivePath(const std::string& archivePath, std::string& native)
{
    if (archivePath.empty())
        return ManifestPathEmpty;
    if (!fileExists(Zelk::Core::absoluteFilePath(archivePath).value_or(std::string())))
        return ManifestArchiveMissing;
    native = nativePathOf(archivePath);
    return ManifestRead;
}

} // namespace

int getMDLArchiveManifest(Context*& context, ManifestEntries& entries, const std::string& archivePath)
{
    // Tested ahead of the interface so that an empty path gets its own code even with no runtime.
    // A missing archive, however, is reported only after a missing interface.
    if (archivePath.empty())
        return ManifestPathEmpty;
    const auto api = archiveApi(context);
    if (!api)
        return ManifestApiMissing;
    std::string native;
    if (const int code = manifestArchivePath(archivePath, native); code != ManifestRead)
        return code;
    const mi::base::Handle<const mi::neuraylib::IManifest> manifest(api->get_manifest(native.c_str()));
    if (!manifest)
        return ManifestUnreadable;
    // The caller's entries are cleared only once the manifest has been read, so a failure leaves
    // them as they were.
    entries.clear();
    entries.reserve(manifest->get_number_of_fields());
    for (mi::Size i = 0; i < manifest->get_number_of_fields(); ++i) {
        const char* key = manifest->get_key(i);
        // A field without a key is skipped, which may leave fewer entries than were reserved. A
        // null value becomes an empty text, because a std::string must not be built from a null
        // pointer.
        if (!key)
            continue;
        const char* value = manifest->get_value(i);
        entries.emplace_back(key, value ? value : "");
    }
    return ManifestRead;
}

int readMDLArchiveManifest(ManifestEntries& entries, const std::string& archivePath, std::string* problem)
{
    std::string native;
    if (const int code = manifestArchivePath(archivePath, native); code != ManifestRead)
        return code;
    std::string reason;
    std::optional<mdlrt::ManifestFields> fields = mdlrt::manifest::read(native, reason);
    if (!fields) {
        // Logged before the text is moved into `problem`, which leaves `reason` without its
        // contents.
        MDLLogMgr::logRuntimeError(reason);
        if (problem)
            *problem = std::move(reason);
        return ManifestUnreadable;
    }
    // Replaces whatever the caller's list held; on the failures above it is left untouched.
    entries = std::move(*fields);
    return ManifestRead;
}

} // namespace Zelk::IRay
