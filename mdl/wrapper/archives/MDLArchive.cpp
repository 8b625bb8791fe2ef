#include "mdl/wrapper/archives/MDLArchive.h"

#include "core/files/ProcessTemporaries.h"

#include "mdl/wrapper/Utf8Paths.h"
#include "mdl/wrapper/context/IRayContext.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace Zelk::IRay {

namespace {

using namespace ArchiveCode;
using Zelk::Core::fileExists;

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

// Whether `path` is the folder `folder` or lies inside it, links resolved.
bool isInside(const std::string& path, const std::string& folder)
{
    const QString canonicalPath = QFileInfo(toQ(path)).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(toQ(folder)).canonicalFilePath();
    if (canonicalPath.isEmpty() || canonicalFolder.isEmpty())
        return false;
    return canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

// Holds an exclusive lock on a folder while runs of this program replace what lies in it.
class FolderLock
{
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

// A fresh hidden folder beside the target, ".<name>.part-<pid>_XXXXXX", with the mode a new
// folder would get. Such folders that runs no longer running (killed) left go first.
std::string makeStagingFolder(const std::string& parent, const std::string& name)
{
    const std::string path = Zelk::Core::createTemporaryFolder(parent, "." + name + ".part-");
    if (path.empty())
        return {};
    const mode_t mask = umask(0);
    umask(mask);
    chmod(path.c_str(), 0777 & ~mask);
    return path;
}

// Removes a replaced tree; a link goes, never what it points to.
void removeReplaced(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Puts the complete tree `staging` in the place of `target`. The target never stands half
// replaced: the two are exchanged in one step, or, where the file system cannot, the old one
// is moved aside and put back when the new one cannot take its place.
bool replaceTarget(const std::string& staging, const std::string& target, const std::string& parent,
                   const std::string& name)
{
    if (std::rename(staging.c_str(), target.c_str()) == 0)
        return true; // there was no target
    if (errno != EEXIST && errno != ENOTEMPTY && errno != ENOTDIR && errno != EISDIR)
        return false;
    if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        removeReplaced(staging);
        return true;
    }
    std::string aside = makeStagingFolder(parent, name);
    if (aside.empty() || rmdir(aside.c_str()) != 0 || std::rename(target.c_str(), aside.c_str()) != 0)
        return false;
    if (std::rename(staging.c_str(), target.c_str()) != 0) {
        std::rename(aside.c_str(), target.c_str());
        return false;
    }
    removeReplaced(aside);
    return true;
}

mi::base::Handle<mi::IDynamic_array> manifestFields(mi::neuraylib::IFactory& factory, const ManifestEntries& entries)
{
    mi::base::Handle<mi::IDynamic_array> fields(factory.create<mi::IDynamic_array>("Manifest_field[]"));
    if (!fields)
        return fields;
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
    std::vector<std::string> modules;
    if (!Zelk::Core::listFiles(modules, sourceFolder, {"mdl"}, false))
        return SourceNotListable;
    if (modules.empty())
        return NoModuleFile;
    if (modules.size() > 1)
        return SeveralModuleFiles;

    const std::string& module = modules.front();
    const std::string moduleSuffix = ".mdl";
    // Only an exact ".mdl" is replaced; any other spelling would name the module itself.
    if (module.size() < moduleSuffix.size() || module.compare(module.size() - 4, 4, moduleSuffix) != 0)
        return CreateFailed;
    const std::string archive = module.substr(0, module.size() - 4) + ".mdr";

    std::string parent, resolved, native;
    if (!Zelk::Core::parentDirPath(parent, sourceFolder) || !Zelk::Core::joinPath(resolved, parent, archive) ||
        !Zelk::Core::toNativeSeparators(native, resolved))
        return CreateFailed;

    const auto api = archiveApi(context);
    if (!api)
        return CreateApiMissing;
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext->getFactory())
        return FactoryMissing;
    const auto fields = manifestFields(*sdkContext->getFactory(), entries);

    // The runtime replaces an old archive only once the new one is complete.
    std::string absoluteSource, nativeSource;
    Zelk::Core::absoluteFilePath(absoluteSource, sourceFolder);
    Zelk::Core::toNativeSeparators(nativeSource, absoluteSource);
    const mi::Sint32 result = api->create_archive(nativeSource.c_str(), native.c_str(), fields.get());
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
    archivePath = native;
    return Created;
}

int extractMDLArchive(Context*& context, const std::string& archivePath, const std::string& outputFolder,
                      std::string* folderProblem)
{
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
    std::string archive;
    Zelk::Core::absoluteFilePath(archive, archivePath);
    if (!fileExists(archive))
        return ArchiveMissing;
    std::string base, target;
    if (!Zelk::Core::baseName(base, archive) || !Zelk::Core::joinPath(target, outputFolder, base))
        return ExtractFailed;

    // Removing the target must never take the archive with it.
    const QFileInfo targetInfo(toQ(target));
    if (targetInfo.isSymLink() || targetInfo.exists()) {
        if (isInside(archive, target))
            return folderFailure(TargetNotRemovable, target, "it holds the archive '" + archive + "' being extracted");
        if (!targetInfo.isSymLink() && !targetInfo.isDir())
            return folderFailure(TargetNotCreatable, target, std::strerror(EEXIST));
    }
    const std::string parent = std::filesystem::path(target).parent_path().string();
    std::error_code made;
    if (!Zelk::Core::dirExists(parent) && !std::filesystem::create_directories(parent, made))
        return folderFailure(TargetNotCreatable, parent, made ? made.message() : std::strerror(ENOTDIR));

    // The archive unpacks into a folder of its own beside the target, which it replaces only
    // when complete: a refused or damaged archive leaves the old target as it was.
    const std::string staging = makeStagingFolder(parent, base);
    if (staging.empty())
        return folderFailure(TargetNotCreatable, parent, std::strerror(errno));
    std::string nativeArchive, nativeStaging;
    Zelk::Core::toNativeSeparators(nativeArchive, archive);
    Zelk::Core::toNativeSeparators(nativeStaging, staging);
    const mi::Sint32 result = api->extract_archive(nativeArchive.c_str(), nativeStaging.c_str());
    if (result < 0) {
        removeReplaced(staging);
        return result == -1 ? ExtractInvalidParameters : ExtractFailed;
    }
    // Runs into the same folder take their turns, so each leaves a complete tree.
    const FolderLock lock(parent);
    if (!replaceTarget(staging, target, parent, base)) {
        const int reason = errno;
        removeReplaced(staging);
        return folderFailure(TargetNotRemovable, target, std::strerror(reason));
    }
    return Extracted;
}

int getMDLArchiveManifest(Context*& context, ManifestEntries& entries, const std::string& archivePath)
{
    if (archivePath.empty())
        return ManifestPathEmpty;
    const auto api = archiveApi(context);
    if (!api)
        return ManifestApiMissing;
    std::string archive, native;
    Zelk::Core::absoluteFilePath(archive, archivePath);
    if (!fileExists(archive))
        return ManifestArchiveMissing;
    Zelk::Core::toNativeSeparators(native, archive);
    const mi::base::Handle<const mi::neuraylib::IManifest> manifest(api->get_manifest(native.c_str()));
    if (!manifest)
        return ManifestUnreadable;
    entries.clear();
    entries.reserve(manifest->get_number_of_fields());
    for (mi::Size i = 0; i < manifest->get_number_of_fields(); ++i) {
        const char* key = manifest->get_key(i);
        if (!key)
            continue;
        const char* value = manifest->get_value(i);
        entries.emplace_back(key, value ? value : "");
    }
    return ManifestRead;
}

} // namespace Zelk::IRay
