/*
 * Writes and checks MDLE containers with libzip. write computes an MD5 line for each member, adds
 * the members and then the digest list to a temporary archive, and renames that over the target
 * once it is complete. verify goes the other way: it reads each member in full, computes its
 * digest anew and compares the result with the stored list in both directions. The two depend on
 * one line layout: 32 hex digits, two spaces, the member name.
 */
#include "platform/mdl_sdk/src/MdleFormat.h"

#include <md5.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

namespace mdlrt::mdle {

namespace fs = std::filesystem;

namespace {

// 256 MiB for one member, tested against the size the archive states before memory is set aside
// for it.
constexpr zip_uint64_t maxMemberBytes = zip_uint64_t(256) << 20;
constexpr zip_int64_t maxMembers = 100000;

// Discarding drops the archive without writing anything, which suits both the read-only use in
// verify and the failure paths in write.
struct ZipCloser {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Accepts relative names with plain parts, such as "resources/a.png"; "/a", "a//b", "../a", "c:a"
// and "a/" are refused.
bool safeName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
        return false;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..")
            return false;
    // getline yields no empty last part for "a/", so the loop above lets a trailing slash through
    // and it is tested here.
    return name.back() != '/';
}

// Succeeds when the member yields exactly its stated size and then a clean end; a short read,
// surplus data or a read error gives false.
bool readMember(zip_t* zip, zip_uint64_t index, std::string& bytes)
{
    zip_stat_t info;
    if (zip_stat_index(zip, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE) || info.size > maxMemberBytes)
        return false;
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (!file)
        return false;
    bytes.assign(std::size_t(info.size), '\0');
    const zip_int64_t read = info.size ? zip_fread(file, bytes.data(), info.size) : 0;
    // Reading on to the end makes libzip check the CRC.
    char extra = 0;
    // 0 is the end of the data, 1 means more bytes than stated, and -1 an error such as a wrong
    // CRC.
    const zip_int64_t more = zip_fread(file, &extra, 1);
    zip_fclose(file);
    return read == zip_int64_t(info.size) && more == 0;
}

} // namespace

std::string md5Hex(const std::string& bytes)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    std::string out;
    char hex[3];
    for (std::uint8_t b : digest) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
    }
    return out;
}

bool write(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members, std::string& error)
{
    std::string digests;
    for (const auto& [name, bytes] : members)
        digests += md5Hex(bytes) + "  " + name + "\n";
    const fs::path target(path);
    // A hidden name beside the target, so that the rename cannot cross file systems.
    std::string hidden = target.filename().string() + ".part" + std::to_string(::getpid());
    // For "/out/a.mdle" and process 42 the temporary file is "/out/.a.mdle.part42".
    hidden.insert(0, 1, '.');
    const std::string temporary = (target.parent_path() / hidden).string();
    int code = 0;
    ZipPtr zip(zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!zip) {
        error = "'" + path + "' cannot be created";
        return false;
    }
    auto add = [&](const std::string& name, const std::string& bytes) {
        // The last argument 0 leaves the buffer with the caller: libzip keeps a pointer and copies
        // nothing, so members and digests must stay unchanged until zip_close.
        zip_source_t* source = zip_source_buffer(zip.get(), bytes.data(), bytes.size(), 0);
        if (!source)
            return false;
        if (zip_file_add(zip.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source belongs to the archive once it is added; after a failed add it is still
            // ours to free.
            zip_source_free(source);
            return false;
        }
        return true;
    };
    bool ok = true;
    for (const auto& [name, bytes] : members)
        ok = ok && add(name, bytes);
    // Added last, after all the members it lists; it has no line for itself.
    ok = ok && add(digestMember, digests);
    // zip_close writes the file; the buffers above live until then.
    if (!ok || zip_close(zip.get()) != 0) {
        error = "'" + path + "' cannot be written";
        std::error_code ec;
        fs::remove(temporary, ec);
        return false;
    }
    // The successful zip_close has already freed the handle, so the deleter must not run on it.
    zip.release();
    std::error_code ec;
    // Replaces an existing target in one step; until then an older file there stays as it was.
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        error = "'" + path + "' cannot be written";
        return false;
    }
    return true;
}

std::string verify(const std::string& path)
{
    int code = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks on opening.
    ZipPtr zip(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip)
        return "not a readable MDLE file (not a ZIP, truncated or damaged)";
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count < 0 || count > maxMembers)
        return "too many members";
    std::map<std::string, std::string> digests; // member -> MD5 of its bytes
    std::string listed;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const std::string name = raw ? raw : "";
        if (!safeName(name))
            return "unsafe member name '" + name + "'";
        std::string bytes;
        if (!readMember(zip.get(), zip_uint64_t(i), bytes))
            return "member '" + name + "' is damaged or too large";
        // The digest list is kept apart from the digests map, so the comparison below does not ask
        // for a digest of the list itself.
        if (name == digestMember)
            listed = bytes;
        else if (!digests.emplace(name, md5Hex(bytes)).second)
            return "member '" + name + "' is stored twice";
    }
    if (!digests.count(mainMember))
        return std::string("no member '") + mainMember + "'";
    // Containers of other writers carry no digests; their members were checked by CRC above.
    if (listed.empty())
        return {};
    std::map<std::string, std::string> expected;
    std::stringstream lines(listed);
    std::string line;
    while (std::getline(lines, line)) {
        // 35 is the shortest possible line: 32 digits, two spaces and a name of one character.
        if (line.size() < 35 || line.compare(32, 2, "  ") != 0)
            return std::string("'") + digestMember + "' is malformed";
        expected[line.substr(34)] = line.substr(0, 32);
    }
    // This direction finds members that are unlisted or changed; the loop after it finds listed
    // names the archive does not hold.
    for (const auto& [name, digest] : digests) {
        const auto it = expected.find(name);
        if (it == expected.end())
            return "member '" + name + "' has no digest";
        if (it->second != digest)
            return "member '" + name + "' does not match its digest";
    }
    for (const auto& [name, digest] : expected)
        if (!digests.count(name))
            return "member '" + name + "' is missing";
    return {};
}

} // namespace mdlrt::mdle
