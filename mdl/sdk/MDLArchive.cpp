/*
 * Wraps the SDK's archive API in three free functions that pack a folder holding one module into
 * an archive, unpack an archive and read its manifest. They report through result codes instead of
 * exceptions and write their output parameters only on success. Paths are made absolute and given
 * native separators before they reach the SDK. The archive API is fetched anew on each call, and
 * its absence is reported before anything on disk is changed.
 */
#include "mdl/sdk/MDLArchive.h"

#include "mdl/sdk/FileUtils.h"
#include "mdl/sdk/IRayContext.h"

#include <QFile>
#include <QFileInfo>

namespace Zelk::IRay {

namespace {

using namespace ArchiveCode;
using Zelk::Core::fileExists;

// Answers an empty handle when the context is null, is of another kind or has no running SDK. A
// handle that is not empty therefore proves that the context is an IRayContext.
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
    // A canonical path is empty when the file does not exist, and a missing path counts as not
    // inside.
    const QString canonicalPath = QFileInfo(toQ(path)).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(toQ(folder)).canonicalFilePath();
    if (canonicalPath.isEmpty() || canonicalFolder.isEmpty())
        return false;
    // The added slash keeps siblings apart: "/out/pkg2/a" starts with "/out/pkg" but does not lie
    // in it.
    return canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

// A link in place of the target folder goes, never what it points to.
bool removeTarget(const std::string& target)
{
    const QFileInfo info(toQ(target));
    if (info.isSymLink())
        return QFile::remove(toQ(target));
    return Zelk::Core::removeRecursively(target);
}

// Copies the entries into an SDK array of key and value structures, in their given order. Entries
// with an empty key are left out, and with none left the array has length zero.
mi::base::Handle<mi::IDynamic_array> manifestFields(mi::neuraylib::IFactory& factory, const ManifestEntries& entries)
{
    mi::base::Handle<mi::IDynamic_array> fields(factory.create<mi::IDynamic_array>("Manifest_field[]"));
    if (!fields)
        return fields;
    // Filtered first, because the array length is set once and a skipped entry would leave a blank
    // field in it.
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
    // The archive takes its name from the one module in the folder, so neither zero nor two
    // modules can be packed.
    if (modules.empty())
        return NoModuleFile;
    if (modules.size() > 1)
        return SeveralModuleFiles;

    const std::string& module = modules.front();
    const std::string moduleSuffix = ".mdl";
    // Only an exact ".mdl" is replaced; any other spelling would name the module itself.
    if (module.size() < moduleSuffix.size() || module.compare(module.size() - 4, 4, moduleSuffix) != 0)
        return CreateFailed;
    // The archive lands beside the source folder, not in it: "wood.mdl" in "/lib/wood" gives
    // "/lib/wood.mdr".
    const std::string archive = module.substr(0, module.size() - 4) + ".mdr";

    std::string parent, resolved, native;
    if (!Zelk::Core::parentDirPath(parent, sourceFolder) || !Zelk::Core::joinPath(resolved, parent, archive) ||
        !Zelk::Core::toNativeSeparators(native, resolved))
        return CreateFailed;

    const auto api = archiveApi(context);
    if (!api)
        return CreateApiMissing;
    // The cast cannot give null here, since archiveApi() has already succeeded on the same
    // context.
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext->getFactory())
        return FactoryMissing;
    const auto fields = manifestFields(*sdkContext->getFactory(), entries);

    // An earlier archive of the same name is removed only after the checks above have passed, so a
    // refused call leaves it in place.
    if (fileExists(native))
        Zelk::Core::removeFile(native);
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
    // Catches the negative codes that the switch does not name.
    if (result < 0)
        return CreateFailed;
    archivePath = native;
    return Created;
}

// Unpacks into a subfolder of the output folder that bears the archive's base name. What stood
// there before is removed, so files of an earlier extraction do not mix with the new ones.
int extractMDLArchive(Context*& context, const std::string& archivePath, const std::string& outputFolder)
{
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

    // A link is asked for separately because it has to go even when it points to no existing
    // folder.
    const bool targetIsLink = QFileInfo(toQ(target)).isSymLink();
    if (targetIsLink || Zelk::Core::dirExists(target)) {
        // Removing the target must never take the archive with it.
        if (isInside(archive, target) || !removeTarget(target))
            return TargetNotRemovable;
    }
    // Reached with the old target gone or never there, so the folder is normally created anew.
    if (!Zelk::Core::dirExists(target) && !Zelk::Core::makePath(target))
        return TargetNotCreatable;

    std::string nativeArchive, nativeTarget;
    Zelk::Core::toNativeSeparators(nativeArchive, archive);
    Zelk::Core::toNativeSeparators(nativeTarget, target);
    const mi::Sint32 result = api->extract_archive(nativeArchive.c_str(), nativeTarget.c_str());
    if (result == -1)
        return ExtractInvalidParameters;
    return result < 0 ? ExtractFailed : Extracted;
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
    // Cleared only once the manifest is open, so a failed call leaves the caller's entries as they
    // were.
    entries.clear();
    entries.reserve(manifest->get_number_of_fields());
    for (mi::Size i = 0; i < manifest->get_number_of_fields(); ++i) {
        const char* key = manifest->get_key(i);
        if (!key)
            continue;
        const char* value = manifest->get_value(i);
        // A field without a value is kept with an empty string, while one without a key is dropped
        // above. Repeated keys stay separate entries.
        entries.emplace_back(key, value ? value : "");
    }
    return ManifestRead;
}

} // namespace Zelk::IRay
