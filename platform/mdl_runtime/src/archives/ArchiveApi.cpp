#include "platform/mdl_runtime/src/archives/ArchiveApi.h"

#include "platform/mdl_runtime/src/archives/ListedMembers.h"
#include "platform/mdl_runtime/src/archives/ManifestElement.h"
#include "platform/mdl_runtime/src/archives/MemberNames.h"
#include "platform/mdl_runtime/src/zip/ArchiveManifest.h"
#include "platform/mdl_runtime/src/zip/MdleFormat.h"
#include "platform/mdl_runtime/src/zip/ZipReader.h"

#include "platform/mdl_runtime/src/zip/ZipLibrary.h"
#include "platform/mdl_runtime/src/zip/ZipTime.h"

#include "core/files/FoldedNames.h"
#include "core/files/ProcessTemporaries.h"
#include "core/files/OutputStage.h"
#include "core/files/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

namespace mdlrt {
namespace {

namespace fs = std::filesystem;
namespace nl = mi::neuraylib;
using mi::Sint32;
using mi::Size;
using mi::base::Handle;

// The host program's record of the files its exports placed in a texture folder: bookkeeping
// of that folder, not content of the archive.
constexpr const char* exportRecordName = ".vornik-export";
// Texture files are stored uncompressed in an archive, as the archive format asks.
constexpr const char* textureSuffixes[] = {".png", ".exr", ".jpg", ".jpeg", ".ptx", ".vdb"};
constexpr zip_int64_t maxEntries = 100000;
constexpr zip_uint64_t maxTotalSize = zip_uint64_t(4) << 30; // 4 GiB unpacked

bool isComputedKey(const std::string& key)
{
    return key == "mdl" || key == "module" || key == "dependency" || key.rfind("exports.", 0) == 0;
}

// The version a module's text declares in its first statement ("mdl 1.7;"), empty when none or
// when it is no readable version (the module's compilation then reports it).
std::string declaredMdlVersion(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        else if (text.compare(i, 2, "//") == 0)
            i = std::min(text.find_first_of("\r\n", i), text.size());
        else if (text.compare(i, 2, "/*") == 0)
            i = std::min(text.find("*/", i + 2), text.size() - 2) + 2;
        else
            break;
    }
    if (text.compare(i, 3, "mdl") != 0 || i + 3 >= text.size() || !std::isspace(static_cast<unsigned char>(text[i + 3])))
        return {};
    i += 3;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const std::size_t start = i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        ++i;
    const std::string version = text.substr(start, i - start);
    return manifest::mdlVersion(version) ? version : std::string();
}

// False, with the reason logged, when libzip (for writing) cannot be had.
bool zipAvailable(const RuntimeLog& log)
{
    std::string reason;
    if (zipLibrary(reason))
        return true;
    log.error("MDL archives cannot be written: " + reason);
    return false;
}

bool isTextureFile(const fs::path& file)
{
    std::string suffix = file.extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(std::begin(textureSuffixes), std::end(textureSuffixes), suffix) != std::end(textureSuffixes);
}

// An archive is its 8-byte marker followed by the ZIP: `target` (an open, empty file) gets the
// marker and then the bytes of the ZIP that libzip wrote to `zipFile`.
bool writeMarkedArchive(const fs::path& zipFile, Zelk::Core::ReplacingFile& target)
{
    const auto writeAll = [&target](const char* data, std::size_t size) { return target.write(data, size); };
    const int source = open(zipFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    bool written = writeAll(mdle::archiveMarker, sizeof mdle::archiveMarker);
    std::vector<char> chunk(std::size_t(1) << 20);
    while (written) {
        const ssize_t n = read(source, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = n == 0;
            break;
        }
        written = writeAll(chunk.data(), std::size_t(n));
    }
    close(source);
    return written;
}

// Reading goes through our own ZIP reader: reading an archive needs no more than zlib. The ZIP
// of a file with the archive or the MDLE marker starts after it.
bool openForReading(const std::string& path, ZipReader& reader, std::string& error)
{
    if (!reader.open(path, error, mdle::zipStart(path)))
        return false;
    // What macOS's zip tools add beside each file is no part of an archive's package.
    if (mdle::markerOf(path) == mdle::Marker::Archive)
        reader.skipMembers(isAppleDoubleMember);
    return true;
}

bool openForReading(const std::string& path, ZipReader& reader)
{
    std::string error;
    return openForReading(path, reader, error);
}

// What an archive may hold, checked alike where it is made and where it is unpacked, so that
// no archive is made that extraction refuses.
std::string tooManyMembers(std::size_t count)
{
    return "it holds " + std::to_string(count) + " members, more than the " + std::to_string(maxEntries)
           + " an archive may have";
}

// Adds a member's size to the total so far; false once the total is beyond what an archive may
// unpack to.
bool addUnpackedSize(zip_uint64_t& total, zip_uint64_t size)
{
    total += size;
    return size <= maxTotalSize && total <= maxTotalSize;
}

std::string unpacksTooLarge(const std::string& archive)
{
    return "Archive '" + archive + "' unpacks to more than the allowed size.";
}

// A member name for a log line: printable, and its first 128 bytes only, a longer name being
// refused for its length.
std::string shownMemberName(const std::string& name)
{
    constexpr std::size_t shown = 128;
    return name.size() > shown ? printablePath(name.substr(0, shown)) + "..." : printablePath(name);
}

bool isLinkMember(const ZipMember& member)
{
    return member.system == ZIP_OPSYS_UNIX && S_ISLNK(member.externalAttributes >> 16);
}

// Creates `relative` folders below `root`, never following a link that is already there.
bool makeFolders(const fs::path& root, const fs::path& relative)
{
    fs::path current = root;
    for (const fs::path& part : relative) {
        current /= part;
        struct stat info {};
        if (lstat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
        } else if (mkdir(current.c_str(), 0755) != 0) {
            return false;
        }
    }
    return true;
}

// Copies one member into a new file in fixed-size chunks, so memory stays the same whatever
// the member's size; the file takes its name only when complete, replacing what stands there
// (a link included) without following it. Damage (short data, a bad CRC, more data than
// declared) and a failed write or close are told apart for the caller's message.
enum class CopyResult { Copied, Damaged, WriteFailed };

// WriteFailed leaves the system's reason in `reason`.
CopyResult copyEntry(const ZipReader& reader, std::size_t index, const fs::path& path, std::string& reason)
{
    // The folder is a fresh one: a name of the leftovers' form is a member's.
    Zelk::Core::ReplacingFile file;
    const auto writeFailed = [&] {
        reason = file.reason();
        return CopyResult::WriteFailed;
    };
    if (!file.open(path.string(), {}, Zelk::Core::ReplacingFile::Leftovers::Keep))
        return writeFailed();
    // The reader checks the size and the CRC as the chunks come.
    const bool read = reader.read(index, [&file](const char* bytes, std::size_t count) { return file.write(bytes, count); });
    if (file.error() != 0)
        return writeFailed();
    if (!read)
        return CopyResult::Damaged;
    return file.commit() ? CopyResult::Copied : writeFailed();
}

// Deflate cannot expand by more than about 1032:1 and stored data not at all: a member that
// declares more than its compressed bytes can give is damaged, and is refused before any byte
// is written or buffered.
bool sizeFitsCompressedData(const ZipMember& member)
{
    switch (member.method) {
    case ZIP_CM_STORE: return member.size == member.compressedSize;
    case ZIP_CM_DEFLATE: return member.size / 1032 <= member.compressedSize + 64;
    default: return true; // other methods are bounded by the total size alone
    }
}

// Where a new archive is written before it takes the old one's place: outside the packed
// folder (a killed run must not leave a file there that the next run would pack) and on the
// archive's file system, so that the final rename is atomic. When the folder above the packed
// one cannot serve, the file lies beside the archive and the listing leaves it out by name.
fs::path stagingFolder(const fs::path& root, const fs::path& archive)
{
    const fs::path folder = archive.parent_path();
    std::error_code error;
    const fs::path canonicalRoot = fs::weakly_canonical(root, error);
    if (error)
        return folder;
    const fs::path canonicalFolder = fs::weakly_canonical(folder, error);
    if (error)
        return folder;
    if (std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), canonicalFolder.begin(), canonicalFolder.end()).first
        != canonicalRoot.end())
        return folder; // the archive lies outside the packed folder
    const fs::path outside = canonicalRoot.parent_path();
    struct stat above {}, beside {};
    if (outside != canonicalRoot && stat(outside.c_str(), &above) == 0 && stat(folder.c_str(), &beside) == 0
        && above.st_dev == beside.st_dev && access(outside.c_str(), W_OK) == 0)
        return outside;
    return folder;
}

std::string stagingPrefix(const fs::path& archive)
{
    return "." + archive.filename().string() + ".part-";
}

// Why a module member breaks the manifest's mdl field: the archive holds no module of a higher
// MDL version than the field gives. Nothing when it keeps it.
std::optional<std::string> moduleVersionProblem(const std::string& member, const std::string& text,
                                                const ManifestFields& fields)
{
    const std::string declared = declaredMdlVersion(text);
    const std::optional<std::string> field = manifest::value(fields, "mdl");
    if (declared.empty() || !field || !(manifest::mdlVersion(*field) < manifest::mdlVersion(declared)))
        return std::nullopt;
    return "its module '" + member + "' is of MDL " + declared + ", higher than the manifest's mdl field \"" + *field +
           "\"";
}

// Why the manifest's module fields are not the archive's modules, correct and complete: one for
// each ".mdl" member, none for anything else. Nothing when they are.
std::optional<std::string> moduleListProblem(const ZipReader& reader, const ManifestFields& fields)
{
    std::set<std::string> listed, held;
    for (const auto& [key, value] : fields)
        if (key == "module")
            listed.insert(value);
    for (const ZipMember& member : reader.members()) {
        const std::string& name = member.name;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".mdl") != 0)
            continue;
        std::string module;
        for (const std::string& part : splitParts(name.substr(0, name.size() - 4), '/'))
            module += "::" + part;
        if (!listed.count(module))
            return "its module '" + module + "' is missing from the manifest's module fields";
        held.insert(module);
    }
    for (const std::string& module : listed)
        if (!held.count(module))
            return "the manifest's module field \"" + module + "\" names no module of the archive";
    return std::nullopt;
}

// A name that is a file's and a folder's at once: "a.mdl" beside "a.mdl/" or "a.mdl/b.png".
std::optional<std::string> fileNamedAsFolder(const ZipReader& reader)
{
    std::set<std::string_view> files;
    for (const ZipMember& member : reader.members())
        if (member.name.back() != '/')
            files.insert(member.name);
    for (const ZipMember& member : reader.members())
        for (std::size_t slash = member.name.find('/'); slash != std::string::npos;
             slash = member.name.find('/', slash + 1))
            if (files.count(std::string_view(member.name).substr(0, slash)))
                return member.name.substr(0, slash);
    return std::nullopt;
}

// Why an archive is refused: what is wrong (a sentence without the archive's name and full
// stop), whether the file is no readable ZIP at all, and extraction's result for it.
struct ArchiveRefusal
{
    std::string reason;
    bool unreadable = false;
    Sint32 code = -4;

    // The line naming the archive.
    std::string line(const std::string& archive) const
    {
        return (unreadable ? "'" + archive + "' is not a readable MDL archive: " : "Archive '" + archive + "': ") +
               reason + ".";
    }
};

// Why two member names that fold to one are refused.
const char foldedNamesAreOne[] =
    "one name compared case-folded and normalised: a file system that ignores case or normalisation keeps one of them";

// An MDL archive as every reader takes it, the extraction and the loading of its modules alike:
// the archive marker, a readable ZIP of at most maxEntries members, its manifest (ArchiveManifest)
// and members that extraction can write (safe names, no links, sizes their data can hold, the
// unpacked total, no name both a file's and a folder's). The manifest's fields, or why not.
std::optional<ManifestFields> openArchive(const std::string& archive, ZipReader& reader, ArchiveRefusal& refusal)
{
    const auto refuse = [&](std::string reason, Sint32 code = -4) {
        refusal.reason = std::move(reason);
        refusal.code = code;
        return std::nullopt;
    };
    if (std::string error; !openForReading(archive, reader, error)) {
        refusal.unreadable = true;
        return refuse(error);
    }
    if (mdle::markerOf(archive) != mdle::Marker::Archive)
        return refuse(manifest::markerProblem(archive));
    if (reader.members().size() > std::size_t(maxEntries))
        return refuse(tooManyMembers(reader.members().size()));
    std::string why;
    std::optional<ManifestFields> fields = manifest::read(reader, why);
    if (!fields)
        return refuse(why);
    zip_uint64_t total = 0;
    std::vector<std::string> names;
    for (const ZipMember& info : reader.members()) {
        if (!isSafeMemberName(info.name) || isLinkMember(info))
            return refuse("refusing the unsafe member '" + shownMemberName(info.name) + "'", -2);
        if (const std::optional<std::string> problem = memberNameProblem(info.name))
            return refuse("refusing the member '" + shownMemberName(info.name) + "': " + *problem + " (" +
                              memberNameRule + ")",
                          -2);
        if (!addUnpackedSize(total, info.size))
            return refuse("it unpacks to more than the allowed size");
        if (!sizeFitsCompressedData(info))
            return refuse("the member '" + info.name + "' declares more bytes than it holds");
        names.push_back(info.name);
    }
    if (const auto clash = Zelk::Core::foldedClash(names))
        return refuse("refusing the name '" + printablePath(clash->second) + "': it and '" +
                          printablePath(clash->first) + "' are " + foldedNamesAreOne,
                      -2);
    if (const std::optional<std::string> name = fileNamedAsFolder(reader))
        return refuse("'" + *name + "' is a file and a folder");
    if (std::optional<std::string> modules = moduleListProblem(reader, *fields))
        return refuse(std::move(*modules));
    return fields;
}

} // namespace

namespace {

bool readMember(const ZipReader& reader, const std::string& member, std::string& data, std::size_t maxBytes)
{
    if (!isSafeMemberName(member))
        return false;
    const std::optional<std::size_t> index = reader.find(member);
    if (!index)
        return false;
    const ZipMember& info = reader.members()[*index];
    if (info.size > maxBytes || !sizeFitsCompressedData(info) || isLinkMember(info))
        return false;
    return reader.read(*index, data);
}

} // namespace

namespace {

// A file by its device, inode, size and modification time: equal, it is the same file unchanged.
// Nothing for a file that cannot be looked at.
using FileIdentity = std::tuple<dev_t, ino_t, off_t, std::int64_t, long>;
std::optional<FileIdentity> identityOf(const std::string& file)
{
    struct stat info
    {};
    if (stat(file.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// The first member whose data is not whole (its size and CRC), as extraction would find it; read
// once per archive file and run, so that the modules it holds are not each a reading of all of
// it (a file that cannot be looked at is read whole every time).
std::optional<std::string> damagedMember(const std::string& archive, const ZipReader& reader)
{
    const std::optional<FileIdentity> identity = identityOf(archive);
    static std::mutex mutex;
    static std::map<std::string, FileIdentity> whole;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto found = whole.find(archive); identity && found != whole.end() && found->second == *identity)
            return std::nullopt;
    }
    for (std::size_t i = 0; i < reader.members().size(); ++i)
        if (reader.members()[i].name.back() != '/' && !reader.read(i, [](const char*, std::size_t) { return true; }))
            return reader.members()[i].name;
    if (identity) {
        const std::lock_guard<std::mutex> lock(mutex);
        whole[archive] = *identity;
    }
    return std::nullopt;
}

} // namespace

bool readArchiveMember(const std::string& archive, const std::string& member, std::string& data, std::size_t maxBytes,
                       std::string* problem)
{
    const auto refuse = [problem](const std::string& reason) {
        if (problem)
            *problem = reason;
        return false;
    };
    ZipReader reader;
    ArchiveRefusal refusal;
    // What archive-extract refuses is no module source either.
    const std::optional<ManifestFields> fields = openArchive(archive, reader, refusal);
    if (!fields)
        return refuse(refusal.reason);
    if (const std::optional<std::string> damaged = damagedMember(archive, reader))
        return refuse("the member '" + *damaged + "' is damaged");
    const std::optional<std::size_t> index = isSafeMemberName(member) ? reader.find(member) : std::nullopt;
    if (index && reader.members()[*index].size > maxBytes)
        return refuse("its member '" + member + "' holds " + std::to_string(reader.members()[*index].size)
                      + " bytes, more than the " + std::to_string(maxBytes >> 20) + " MiB a module may have");
    if (!readMember(reader, member, data, maxBytes))
        return index ? refuse("the member '" + member + "' is damaged") : false;
    if (member.size() > 4 && member.compare(member.size() - 4, 4, ".mdl") == 0)
        if (const std::optional<std::string> version = moduleVersionProblem(member, data, *fields))
            return refuse(*version);
    return true;
}

bool hasZipMember(const std::string& file, const std::string& member)
{
    ZipReader reader;
    if (!openForReading(file, reader) || !isSafeMemberName(member))
        return false;
    const std::optional<std::size_t> index = reader.find(member);
    return index && !isLinkMember(reader.members()[*index]);
}

std::vector<std::string> containerFiles(const std::string& file)
{
    // Asked for each resource a module names: a container is listed once per file and change.
    const std::optional<FileIdentity> identity = identityOf(file);
    static std::mutex mutex;
    static std::map<std::string, std::pair<FileIdentity, std::vector<std::string>>> listed;
    if (identity) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto found = listed.find(file); found != listed.end() && found->second.first == *identity)
            return found->second.second;
    }
    ZipReader reader;
    ArchiveRefusal refusal;
    const bool opened = mdle::markerOf(file) == mdle::Marker::Archive ? openArchive(file, reader, refusal).has_value()
                                                                      : openForReading(file, reader);
    std::vector<std::string> files;
    for (const ZipMember& member : opened ? reader.members() : std::vector<ZipMember>())
        if (member.name.back() != '/' && isSafeMemberName(member.name) && !isLinkMember(member))
            files.push_back(member.name);
    if (identity) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (listed.size() >= 64) // the containers of a few loads at a time
            listed.clear();
        listed[file] = {*identity, files};
    }
    return files;
}

bool readZipMember(const std::string& file, const std::string& member, std::string& data, std::size_t maxBytes)
{
    ZipReader reader;
    return openForReading(file, reader) && readMember(reader, member, data, maxBytes);
}

namespace {

// What create_archive gathers before it writes: the package, the manifest and the files.
struct ArchivePlan
{
    std::string packageFolder; // "a/b/"
    std::string packageName;   // "::a::b"
    ManifestFields user;       // the caller's fields but "version"
    std::string version = "1.0.0";
    fs::path root;
    fs::path absoluteArchive;
    std::string staging;
    std::vector<ListedFile> entries;
    std::string manifestText;
};

// The caller's manifest fields; 0, or -3 for a field that is not a manifest field or would make
// the manifest one that readers refuse (the reading's own rules judge them).
Sint32 readManifestFields(const RuntimeLog& log, const mi::IArray* fields, ArchivePlan& plan)
{
    // What the computed fields will be, so that the rules see the whole manifest.
    ManifestFields manifest = {{"mdl", "1.0"}};
    for (Size i = 0; fields && i < fields->get_length(); ++i) {
        Handle<const mi::IStructure> field(fields->get_element<mi::IStructure>(i));
        if (!field || std::string(field->get_type_name()) != "Manifest_field")
            return -3;
        Handle<const mi::IString> key(field->get_value<mi::IString>("key"));
        Handle<const mi::IString> value(field->get_value<mi::IString>("value"));
        if (!key || !value || !manifest::isKey(key->get_c_str()) || isComputedKey(key->get_c_str()))
            return -3;
        const std::string text = value->get_c_str();
        // A line break is written as a continuation line; other control characters have no form.
        if (std::any_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t'; })) {
            log.error(std::string("Archive manifest: the value of '") + key->get_c_str() +
                      "' holds a control character.");
            return -3;
        }
        manifest.emplace_back(key->get_c_str(), text);
        if (std::string(key->get_c_str()) == "version")
            plan.version = text;
        else
            plan.user.emplace_back(key->get_c_str(), text);
    }
    if (!manifest::value(manifest, "version"))
        manifest.emplace_back("version", plan.version);
    if (const std::optional<std::string> problem = manifest::fieldsProblem(manifest)) {
        log.error("Archive manifest: " + *problem + ".");
        return -3;
    }
    return 0;
}

// Lists the link `entry` as the regular file it names inside `root` (canonical); the problem
// when it names nothing, a folder, or a file outside the folder.
std::string followLink(const fs::path& root, ListedFile& entry)
{
    std::error_code error;
    const fs::path target = fs::canonical(entry.path, error);
    if (error)
        return "it names nothing that can be read (" + error.message() + ")";
    const auto [rootEnd, at] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end() || at == target.end())
        return "it names '" + printablePath(target.string()) + "', outside the packed folder";
    if (lstat(target.c_str(), &entry.listed) != 0)
        return std::strerror(errno);
    if (S_ISDIR(entry.listed.st_mode))
        return "it names a folder: an archive packs the folder itself";
    entry.source = target;
    return {};
}

const char* specialKind(mode_t mode)
{
    return S_ISFIFO(mode) ? "a named pipe" : S_ISSOCK(mode) ? "a socket" : S_ISCHR(mode) || S_ISBLK(mode) ? "a device" : "a special file";
}

// The folder's content, in a stable order, without the archive itself and without the
// unfinished archives and stages of other runs; 0, or -4 when it cannot be listed or named in a ZIP.
Sint32 listArchiveEntries(const RuntimeLog& log, const char* archive, ArchivePlan& plan)
{
    std::error_code error;
    std::error_code ignored; // a missing archive is equivalent to nothing
    // An archive written into one of the program's stages replaces the archive of its name in
    // the packed folder, which is left out as the archive itself is.
    const fs::path replaced = Zelk::Core::isOutputStageName(plan.absoluteArchive.parent_path().filename().string())
                                  ? plan.root / plan.absoluteArchive.filename()
                                  : plan.absoluteArchive;
    const fs::path canonicalRoot = fs::canonical(plan.root, ignored);
    for (auto it = fs::recursive_directory_iterator(plan.root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // What the file is now is what its member must be when it is read (ListedMembers.h).
        ListedFile entry{it->path()};
        if (lstat(entry.path.c_str(), &entry.listed) != 0) {
            log.error("Archive: cannot list '" + printablePath(entry.path.string()) + "': " + std::strerror(errno));
            return -4;
        }
        // The archive, the one it replaces and the run's unfinished files are no content,
        // whatever stands at their names.
        const std::string name = entry.path.filename().string();
        if (!entry.isFolder()
            && (entry.path == plan.absoluteArchive || entry.path == replaced || name.rfind(plan.staging, 0) == 0
                || name == exportRecordName))
            continue;
        // A link packs the bytes of the file it names inside the folder; any other link would
        // leave its member out, and the module naming it without its resource.
        if (S_ISLNK(entry.listed.st_mode)) {
            if (const std::string problem = followLink(canonicalRoot, entry); !problem.empty()) {
                log.error("Archive: cannot pack the link '" + printablePath(entry.path.string()) + "': " + problem + ".");
                return -4;
            }
        }
        // A pipe, a device or a socket has no bytes to pack.
        if (!S_ISREG(entry.listed.st_mode) && !S_ISDIR(entry.listed.st_mode)) {
            log.error("Archive: cannot pack '" + printablePath(entry.path.string()) + "': it is "
                      + specialKind(entry.listed.st_mode) + ", not a file.");
            return -4;
        }
        // The program's stages (its runs' unfinished output sets) are no content.
        if (entry.isFolder() && Zelk::Core::isOutputStageName(entry.path.filename().string())) {
            it.disable_recursion_pending();
            continue;
        }
        if (S_ISREG(entry.listed.st_mode) && fs::equivalent(entry.path, plan.absoluteArchive, ignored))
            continue;
        plan.entries.push_back(std::move(entry));
    }
    if (error) {
        log.error("Archive: cannot list '" + plan.root.string() + "': " + error.message());
        return -4;
    }
    std::sort(plan.entries.begin(), plan.entries.end(),
              [](const ListedFile& a, const ListedFile& b) { return a.path < b.path; });
    for (const ListedFile& entry : plan.entries)
        if (const auto problem = memberNameProblem(entry.path.lexically_relative(plan.root).string())) {
            log.error("Archive: cannot add '" + printablePath(entry.path.string()) + "' to '" + archive +
                      "': " + *problem + " (" + memberNameRule + ").");
            return -4;
        }
    std::vector<std::string> names;
    for (const ListedFile& entry : plan.entries)
        names.push_back(entry.path.lexically_relative(plan.root).string());
    if (const auto clash = Zelk::Core::foldedClash(names)) {
        log.error("Archive: cannot add '" + printablePath((plan.root / clash->second).string()) + "' to '" + archive +
                  "': it and '" + printablePath(clash->first) + "' are " + foldedNamesAreOne + ".");
        return -4;
    }
    return 0;
}

// The manifest and every listed file as members: 0, or -4 when extraction would refuse them.
Sint32 checkArchiveLimits(const RuntimeLog& log, const char* archive, const ArchivePlan& plan)
{
    if (const std::size_t members = plan.entries.size() + 1; members > std::size_t(maxEntries)) {
        log.error(std::string("Archive '") + archive + "': " + tooManyMembers(members) + ".");
        return -4;
    }
    zip_uint64_t total = 0;
    bool fits = addUnpackedSize(total, plan.manifestText.size());
    for (const ListedFile& entry : plan.entries)
        fits = fits && (entry.isFolder() || addUnpackedSize(total, zip_uint64_t(entry.listed.st_size)));
    if (!fits) {
        log.error(unpacksTooLarge(archive));
        return -4;
    }
    return 0;
}

// The manifest: the computed fields (MDL version, version, modules and what the inspector
// adds), then the caller's; 0, or -4 when the modules do not compile.
Sint32 composeManifest(const RuntimeLog& log, const PackageInspector& inspector, const char* archive,
                       ArchivePlan& plan)
{
    ManifestFields computed;
    std::string mdlVersion;
    std::vector<std::string> modules;
    for (const ListedFile& entry : plan.entries) {
        if (entry.path.extension() != ".mdl" || entry.isFolder())
            continue;
        std::ifstream in(entry.path, std::ios::binary);
        const std::string declared = declaredMdlVersion(std::string(std::istreambuf_iterator<char>(in), {}));
        if (!declared.empty() && manifest::mdlVersion(mdlVersion) < manifest::mdlVersion(declared))
            mdlVersion = declared;
        std::string module = plan.packageName;
        const fs::path relative = entry.path.lexically_relative(plan.root).replace_extension();
        for (const fs::path& part : relative)
            module += "::" + part.string();
        modules.push_back(module);
    }
    // Every manifest has its one mdl field; that of an archive without modules claims no more
    // than the first version.
    computed.emplace_back("mdl", mdlVersion.empty() ? std::string("1.0") : mdlVersion);
    computed.emplace_back("version", plan.version);
    for (const std::string& module : modules)
        computed.emplace_back("module", module);
    if (inspector) {
        std::vector<std::string> errors;
        if (!inspector(plan.root.string(), plan.packageName, modules, computed, errors)) {
            for (const std::string& e : errors)
                log.error(e);
            log.error(std::string("Archive '") + archive + "' not created: its modules do not compile.");
            return -4;
        }
    }
    computed.insert(computed.end(), plan.user.begin(), plan.user.end());
    plan.manifestText = manifest::format(computed);
    return 0;
}

// Writes the archive beside its target and renames it over it; 0, or -4.
Sint32 writeArchive(const RuntimeLog& log, const char* archive, const ArchivePlan& plan)
{
    std::error_code error;
    // The new archive is complete before it replaces the old one, which survives every failure.
    if (!zipAvailable(log))
        return -4;
    // Unfinished archives are named "<prefix><pid>_<random>" after the run that writes them;
    // those of runs that no longer run (killed) are removed as the files are made.
    const fs::path stagingParent = stagingFolder(plan.root, plan.absoluteArchive);
    const std::string stagingBase = (stagingParent / plan.staging).string();
    // Two unfinished files: the ZIP that libzip writes, and the archive (marker and ZIP).
    Zelk::Core::ReplacingFile output;
    if (!output.open(plan.absoluteArchive.string(), stagingBase)) {
        log.error("Archive: cannot create a file in '" + stagingParent.string() + "': " + std::strerror(output.error()));
        return -4;
    }
    std::string zipName = Zelk::Core::processTemporaryName(stagingBase) + "_XXXXXX";
    const int zipFd = mkstemp(zipName.data());
    if (zipFd < 0) {
        log.error("Archive: cannot create a file in '" + stagingParent.string() + "': " + std::strerror(errno));
        return -4;
    }
    close(zipFd);
    const fs::path zipPath(zipName);
    MemberSources sources; // kept until libzip has let go of the archive
    int zipError = 0;
    zip_t* zip = zipApi().zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
    auto fail = [&](const std::string& reason) {
        log.error(std::string("Archive: cannot write '") + archive + "': " + reason);
        if (zip)
            zipApi().zip_discard(zip);
        output.discard();
        fs::remove(zipPath, error);
        return -4;
    };
    if (!zip)
        return fail("cannot open '" + zipPath.string() + "'");
    zip_source_t* manifestSource =
        zipApi().zip_source_buffer(zip, plan.manifestText.data(), plan.manifestText.size(), 0);
    const zip_int64_t manifestIndex = manifestSource ? zipApi().zip_file_add(zip, manifest::memberName, manifestSource, 0) : -1;
    if (manifestIndex < 0) {
        zipApi().zip_source_free(manifestSource);
        return fail(zipApi().zip_strerror(zip));
    }
    zipApi().zip_set_file_compression(zip, zip_uint64_t(manifestIndex), ZIP_CM_STORE, 0);
    // One fixed time for every member: the same folder gives the same archive.
    const DosDateTime stamp = zipEntryTime();
    if (zipApi().zip_file_set_dostime(zip, zip_uint64_t(manifestIndex), stamp.time, stamp.date, 0) != 0)
        return fail(zipApi().zip_strerror(zip));
    for (const ListedFile& entry : plan.entries) {
        const std::string name = plan.packageFolder + entry.path.lexically_relative(plan.root).generic_string();
        if (entry.isFolder()) {
            const zip_int64_t folder = zipApi().zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
            if (folder < 0 || zipApi().zip_file_set_dostime(zip, zip_uint64_t(folder), stamp.time, stamp.date, 0) != 0)
                return fail(zipApi().zip_strerror(zip));
            continue;
        }
        zip_source_t* source = sources.add(zip, entry);
        const zip_int64_t index = source ? zipApi().zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zipApi().zip_source_free(source);
            return fail(zipApi().zip_strerror(zip));
        }
        if (isTextureFile(entry.path))
            zipApi().zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        if (zipApi().zip_file_set_dostime(zip, zip_uint64_t(index), stamp.time, stamp.date, 0) != 0)
            return fail(zipApi().zip_strerror(zip));
        zipApi().zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | 0644) << 16);
    }
    // Members are read as the archive closes.
    if (zipApi().zip_close(zip) != 0)
        return fail(sources.problem().value_or(zipApi().zip_strerror(zip)));
    zip = nullptr;
    if (!writeMarkedArchive(zipPath, output))
        return fail(std::strerror(output.error() ? output.error() : errno));
    fs::remove(zipPath, error);
    // The new file has the mode of any new file: give it the old archive's.
    struct stat old {};
    if (stat(plan.absoluteArchive.c_str(), &old) == 0 && fchmod(output.descriptor(), old.st_mode & 07777) != 0)
        return fail(std::strerror(errno));
    if (!output.commit(true))
        return fail(std::strerror(output.error()));
    return 0;
}

} // namespace

Sint32 ArchiveApi::create_archive(const char* directory, const char* archive, const mi::IArray* fields)
{
    if (!directory || !*directory || !archive || !*archive)
        return -1;
    const fs::path archivePath(archive);
    if (archivePath.extension() != ".mdr")
        return -2;
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        m_log->error(std::string("Archive source folder '") + directory + "' does not exist.");
        return -1;
    }
    // "a.b.mdr" holds the package a::b, stored under "a/b/".
    const std::string stem = archivePath.stem().string();
    ArchivePlan plan;
    for (const std::string& part : splitParts(stem, '.')) {
        if (!isIdentifier(part)) {
            m_log->error("Archive name '" + stem + "' is not a package name.");
            return -1;
        }
        plan.packageFolder += part + "/";
        plan.packageName += "::" + part;
    }

    if (const Sint32 result = readManifestFields(*m_log, fields, plan); result != 0)
        return result;
    plan.root = fs::absolute(directory, error);
    plan.absoluteArchive = fs::absolute(archivePath, error);
    plan.staging = stagingPrefix(plan.absoluteArchive);
    if (const Sint32 result = listArchiveEntries(*m_log, archive, plan); result != 0)
        return result;
    if (const Sint32 result = composeManifest(*m_log, m_inspector, archive, plan); result != 0)
        return result;
    if (const Sint32 result = checkArchiveLimits(*m_log, archive, plan); result != 0)
        return result;
    return writeArchive(*m_log, archive, plan);
}

Sint32 ArchiveApi::extract_archive(const char* archive, const char* directory)
{
    if (!archive || !*archive || !directory || !*directory)
        return -1;
    // Check every member before writing anything.
    ZipReader reader;
    ArchiveRefusal refusal;
    const std::optional<ManifestFields> fields = openArchive(archive, reader, refusal);
    if (!fields) {
        m_log->error(refusal.line(archive));
        return refusal.code;
    }
    if (!reader.skipped().empty())
        m_log->info(std::string("Archive '") + archive + "': " + std::to_string(reader.skipped().size()) +
                    " macOS AppleDouble member(s) left out, '" + printablePath(reader.skipped().front()) +
                    "' the first");
    const std::size_t count = reader.members().size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = reader.members()[i].name;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".mdl") != 0)
            continue;
        // The whole module, as its loading reads it: a version line after a long header comment
        // is judged alike.
        std::string text;
        if (!reader.read(i, text)) {
            m_log->error(std::string("Archive '") + archive + "': the member '" + name + "' is damaged.");
            return -4;
        }
        if (const std::optional<std::string> version = moduleVersionProblem(name, text, *fields)) {
            m_log->error(std::string("Archive '") + archive + "': " + *version + ".");
            return -4;
        }
    }
    std::error_code error;
    const fs::path root = fs::absolute(directory, error);
    fs::create_directories(root, error);
    if (!fs::is_directory(root, error)) {
        m_log->error("Archive: cannot create the folder '" + root.string() + "'"
                     + (error ? ": " + error.message() : std::string()) + ".");
        return -3;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = reader.members()[i].name;
        const bool isFolder = name.back() == '/';
        const fs::path relative(isFolder ? name.substr(0, name.size() - 1) : name);
        if (!makeFolders(root, isFolder ? relative : relative.parent_path())) {
            m_log->error("Archive: cannot create the folder for '" + name + "' in '" + root.string() + "'.");
            return -3;
        }
        if (isFolder)
            continue;
        std::string reason;
        switch (copyEntry(reader, i, root / relative, reason)) {
        case CopyResult::Copied: break;
        case CopyResult::Damaged:
            m_log->error(std::string("Archive '") + archive + "': the member '" + name + "' is damaged.");
            return -4;
        case CopyResult::WriteFailed:
            m_log->error("Archive: cannot write '" + (root / relative).string() + "': " + reason + ".");
            return -3;
        }
    }
    return 0;
}

const nl::IManifest* ArchiveApi::get_manifest(const char* archive)
{
    if (!archive)
        return nullptr;
    std::string problem;
    std::optional<ManifestFields> fields = manifest::read(archive, problem);
    if (!fields) {
        m_log->error(problem);
        return nullptr;
    }
    return makeManifest(std::move(*fields));
}

} // namespace mdlrt
