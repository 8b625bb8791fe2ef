#include "platform/mdl_runtime/src/zip/MdleFormat.h"

#include "platform/mdl_runtime/src/zip/ZipLibrary.h"
#include "platform/mdl_runtime/src/zip/ZipReader.h"
#include "platform/mdl_runtime/src/zip/ZipTime.h"

#include "core/digest/Md5.h"
#include "core/files/ReplacingFile.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace mdlrt::mdle {

namespace fs = std::filesystem;

namespace {

constexpr char mdleMarker[8] = {'M', 'D', 'L', 'E', 0x00, 0x01, 0x00, 0x00};
constexpr std::size_t mdleHashBytes = 16;
// ZIP offsets count from the hash block, which follows the marker.
constexpr std::uint64_t zipBase = sizeof mdleMarker;
constexpr std::uint16_t md5FieldId = 0x444D; // "MD"
constexpr std::uint16_t versionNeeded = 20;   // 2.0: stored and deflated members
constexpr std::uint16_t utf8NameFlag = 0x0800;

constexpr zip_uint64_t maxMdleMemberBytes = zip_uint64_t(256) << 20;
constexpr zip_int64_t maxMdleMembers = 100000;

struct MdleZipCloser {
    void operator()(zip_t* zip) const { zipApi().zip_discard(zip); }
};
using MdleZipPtr = std::unique_ptr<zip_t, MdleZipCloser>;

bool safeName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
        return false;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..")
            return false;
    return name.back() != '/';
}

bool readMdleMember(zip_t* zip, zip_uint64_t index, std::string& bytes)
{
    zip_stat_t info;
    if (zipApi().zip_stat_index(zip, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE) || info.size > maxMdleMemberBytes)
        return false;
    zip_file_t* file = zipApi().zip_fopen_index(zip, index, 0);
    if (!file)
        return false;
    bytes.assign(std::size_t(info.size), '\0');
    const zip_int64_t read = info.size ? zipApi().zip_fread(file, bytes.data(), info.size) : 0;
    // Reading on to the end makes libzip check the CRC.
    char extra = 0;
    const zip_int64_t more = zipApi().zip_fread(file, &extra, 1);
    zipApi().zip_fclose(file);
    return read == zip_int64_t(info.size) && more == 0;
}

// The binary MD5 of the bytes.
std::string md5Of(const std::string& bytes)
{
    const Zelk::Core::Md5Digest digest = Zelk::Core::md5(bytes.data(), bytes.size());
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// The hash block identifies the container's content whatever its file name: the MD5 of the
// member paths (UTF-8, as stored in the ZIP) in ascending byte order, each directly followed
// by its member's 16-byte binary MD5, with no separators. Folder entries are no files and are
// left out.
std::string hashBlock(const std::map<std::string, std::string>& md5ByPath)
{
    std::string listing;
    for (const auto& [path, digest] : md5ByPath) // std::string orders bytes as unsigned
        listing += path + digest;
    return md5Of(listing);
}

void put16(std::string& out, std::uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, std::uint16_t(v & 0xFFFF));
    put16(out, std::uint16_t(v >> 16));
}

// Raw deflate (ZIP method 8); false when zlib fails.
bool deflateBytes(const std::string& in, std::string& out)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&stream, uLong(in.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = uInt(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

// The container's bytes go straight to the file; `offset` counts from the hash block.
bool writeContainer(Zelk::Core::ReplacingFile& out, const std::vector<std::pair<std::string, std::string>>& members, std::string& error)
{
    const auto put = [&out](const std::string& bytes) { return out.write(bytes.data(), bytes.size()); };
    std::map<std::string, std::string> md5ByPath;
    for (const auto& [name, bytes] : members)
        if (!md5ByPath.emplace(name, md5Of(bytes)).second) {
            error = "the member '" + name + "' is given twice";
            return false;
        }
    if (members.size() > 0xFFFF) {
        error = "more than 65535 members";
        return false;
    }
    if (!out.write(mdleMarker, sizeof mdleMarker) || !put(hashBlock(md5ByPath)))
        return false;
    std::uint64_t offset = mdleHashBytes;
    const auto [date, time] = zipEntryTime(); // a fixed time: the same material gives the same bytes
    std::string central;
    for (const auto& [name, bytes] : members) {
        // Only MDL text is deflated: images and other resources stay stored, as MDLE readers
        // expect them.
        std::string packed;
        const bool deflated = name.size() > 4 && name.compare(name.size() - 4, 4, ".mdl") == 0 && deflateBytes(bytes, packed)
                              && packed.size() < bytes.size();
        const std::string& data = deflated ? packed : bytes;
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; });
        if (offset + 30 + name.size() + 20 + data.size() > 0xFFFFFFFFu || name.size() > 0xFFFF) {
            error = "it would exceed the 4 GiB of a ZIP file without 64-bit extensions";
            return false;
        }
        const std::uint32_t crc = std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
        std::string common; // the fields from "version needed" to the name length, in both headers
        put16(common, versionNeeded);
        put16(common, ascii ? 0 : utf8NameFlag);
        put16(common, deflated ? 8 : 0);
        put16(common, time);
        put16(common, date);
        put32(common, crc);
        put32(common, std::uint32_t(data.size()));
        put32(common, std::uint32_t(bytes.size()));
        put16(common, std::uint16_t(name.size()));

        std::string local;
        put32(local, 0x04034B50);
        local += common;
        put16(local, 4 + mdleHashBytes); // extra field length: the MD5 field
        local += name;
        put16(local, md5FieldId);
        put16(local, mdleHashBytes);
        local += md5ByPath.at(name);
        if (!put(local) || !put(data))
            return false;

        put32(central, 0x02014B50);
        put16(central, (3 << 8) | versionNeeded); // made by: Unix
        central += common;
        put16(central, 0); // extra field length
        put16(central, 0); // comment length
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0100644u << 16);
        put32(central, std::uint32_t(offset));
        central += name;
        offset += local.size() + data.size();
    }
    if (offset + central.size() > 0xFFFFFFFFu) {
        error = "it would exceed the 4 GiB of a ZIP file without 64-bit extensions";
        return false;
    }
    std::string end;
    put32(end, 0x06054B50);
    put16(end, 0); // this disk
    put16(end, 0); // disk of the central directory
    put16(end, std::uint16_t(members.size()));
    put16(end, std::uint16_t(members.size()));
    put32(end, std::uint32_t(central.size()));
    put32(end, std::uint32_t(offset));
    put16(end, 0); // comment length
    return put(central) && put(end);
}

} // namespace

bool write(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members, std::string& error)
{
    const fs::path target(path);
    // A hidden name beside the target, so that the rename cannot cross file systems; what
    // killed exports of this file left goes first.
    std::string hidden = ".";
    hidden.append(target.filename().string()).append(".part");
    Zelk::Core::ReplacingFile out;
    if (!out.open(path, (target.parent_path() / hidden).string())) {
        error = "'" + path + "' cannot be created: " + std::strerror(out.error());
        return false;
    }
    std::string reason;
    if (!writeContainer(out, members, reason) || !out.commit()) {
        if (reason.empty() && out.error() != 0)
            reason = std::strerror(out.error());
        out.discard();
        error = "'" + path + "' cannot be written" + (reason.empty() ? std::string() : ": " + reason);
        return false;
    }
    return true;
}

// Read with the system's calls: the first C++ stream of a run sets up the standard locale,
// 70,000 instructions that an archive action otherwise spends on this one look at its file.
Marker markerOf(const std::string& path)
{
    char head[sizeof mdleMarker] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Marker::None;
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    if (got == sizeof head && std::equal(std::begin(head), std::end(head), std::begin(mdleMarker)))
        return Marker::Mdle;
    if (got == sizeof head && std::equal(std::begin(head), std::end(head), std::begin(archiveMarker)))
        return Marker::Archive;
    return Marker::None;
}

uint64_t zipStart(const std::string& path)
{
    return markerOf(path) == Marker::None ? 0 : zipBase;
}

namespace {

// The ZIP of an MDLE file, from byte 8 on, opened with libzip's consistency checks (verify
// reads the members' local extra fields); null when it is no readable ZIP.
zip* openMdleZip(const std::string& path)
{
    zip_error_t error;
    zipApi().zip_error_init(&error);
    zip_source_t* source = zipApi().zip_source_file_create(path.c_str(), zipBase, -1, &error);
    zip_t* zip = source ? zipApi().zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (source && !zip)
        zipApi().zip_source_free(source);
    zipApi().zip_error_fini(&error);
    return zip;
}

} // namespace

std::string verify(const std::string& path)
{
    std::string head(sizeof mdleMarker + mdleHashBytes, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        if (!in || !in.read(head.data(), std::streamsize(head.size())) || head.compare(0, 4, mdleMarker, 4) != 0)
            return "not an MDLE file (no MDLE marker at its start)";
    }
    if (head.compare(0, sizeof mdleMarker, mdleMarker, sizeof mdleMarker) != 0)
        return "unsupported MDLE version (its marker does not end in 00 01 00 00)";
    std::string reason;
    if (!zipLibrary(reason))
        return "ZIP members cannot be read: " + reason;
    MdleZipPtr zip(openMdleZip(path));
    if (!zip) {
        // libzip's consistency check refuses a name stored twice without naming it.
        ZipReader reader;
        if (std::string problem; !reader.open(path, problem, zipBase) && reader.refusedDuplicate())
            return problem;
        return "not a readable MDLE file (the ZIP after its header is truncated or damaged)";
    }
    const zip_int64_t count = zipApi().zip_get_num_entries(zip.get(), 0);
    if (count < 0 || count > maxMdleMembers)
        return "too many members";
    std::map<std::string, std::string> md5ByPath;
    std::string withoutMd5;
    bool anyMd5 = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zipApi().zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const std::string name = raw ? raw : "";
        zip_stat_t info;
        // Folder entries of other writers hold nothing to check.
        if (!name.empty() && name.back() == '/' && safeName(name.substr(0, name.size() - 1))
            && zipApi().zip_stat_index(zip.get(), zip_uint64_t(i), 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE) && info.size == 0)
            continue;
        if (!safeName(name))
            return "unsafe member name '" + name + "'";
        std::string bytes;
        if (!readMdleMember(zip.get(), zip_uint64_t(i), bytes))
            return "member '" + name + "' is damaged or too large";
        const std::string digest = md5Of(bytes);
        if (!md5ByPath.emplace(name, digest).second)
            return "member '" + name + "' is stored twice";
        zip_uint16_t length = 0;
        const zip_uint8_t* field =
            zipApi().zip_file_extra_field_get_by_id(zip.get(), zip_uint64_t(i), md5FieldId, 0, &length, ZIP_FL_LOCAL);
        if (!field) {
            if (withoutMd5.empty())
                withoutMd5 = name;
            continue;
        }
        anyMd5 = true;
        if (length != mdleHashBytes)
            return "member '" + name + "' has a malformed MD5 field";
        if (digest.compare(0, mdleHashBytes, reinterpret_cast<const char*>(field), mdleHashBytes) != 0)
            return "member '" + name + "' does not match its MD5";
    }
    if (!md5ByPath.count(mainMember))
        return std::string("no member '") + mainMember + "'";
    // Containers of some other writers carry no MD5 fields; their members were checked by CRC.
    if (!anyMd5)
        return {};
    if (!withoutMd5.empty())
        return "member '" + withoutMd5 + "' has no MD5 field";
    if (head.compare(sizeof mdleMarker, mdleHashBytes, hashBlock(md5ByPath)) != 0)
        return "the hash block does not match the members";
    return {};
}

} // namespace mdlrt::mdle
