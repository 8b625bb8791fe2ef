#pragma once
// MDLE files byte by byte, read without the runtime: the ZIP records of a container, its
// members as libzip reads the ZIP after the marker, and containers laid out like those of
// writers that put no MD5 fields in.

#include <md5.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace mdlrt::test::mdle {

inline const std::string marker("MDLE\x00\x01\x00\x00", 8);

inline std::uint32_t le(const std::string& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | (at + std::size_t(i) < b.size() ? std::uint8_t(b[at + std::size_t(i)]) : 0u);
    return v;
}

inline void setLe(std::string& b, std::size_t at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.at(at + std::size_t(i)) = char((v >> (8 * i)) & 0xFF);
}

inline std::string md5(const std::string& bytes)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::string digest(MD5_DIGEST_LENGTH, '\0');
    MD5Final(reinterpret_cast<std::uint8_t*>(digest.data()), &context);
    return digest;
}

inline std::string hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// One member as the central directory and its local header tell it; positions in the file.
struct Entry {
    std::string name;
    std::size_t central = 0;
    std::size_t local = 0;
    std::size_t data = 0;
    std::size_t md5Field = 0; // where the 16 bytes of the MD5 field start; 0 without one
    std::uint16_t needed = 0;
    std::uint16_t method = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
};

struct Layout {
    bool ok = false;
    std::size_t end = 0; // the end record
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
    std::vector<Entry> entries;
};

// The records of a ZIP whose offsets count from `base` (8 in an MDLE file).
inline Layout layoutOf(const std::string& b, std::size_t base)
{
    Layout layout;
    layout.end = b.rfind(std::string("PK\x05\x06", 4));
    if (layout.end == std::string::npos)
        return layout;
    layout.directorySize = le(b, layout.end + 12, 4);
    layout.directoryOffset = le(b, layout.end + 16, 4);
    std::size_t at = base + layout.directoryOffset;
    for (std::uint32_t i = 0; i < le(b, layout.end + 10, 2); ++i) {
        if (le(b, at, 4) != 0x02014B50u)
            return layout;
        Entry e;
        e.central = at;
        e.method = std::uint16_t(le(b, at + 10, 2));
        e.compressedSize = le(b, at + 20, 4);
        e.size = le(b, at + 24, 4);
        e.name = b.substr(at + 46, le(b, at + 28, 2));
        e.local = base + le(b, at + 42, 4);
        at += 46 + le(b, at + 28, 2) + le(b, at + 30, 2) + le(b, at + 32, 2);
        if (le(b, e.local, 4) != 0x04034B50u)
            return layout;
        e.needed = std::uint16_t(le(b, e.local + 4, 2));
        const std::size_t extra = e.local + 30 + le(b, e.local + 26, 2);
        const std::size_t extraEnd = extra + le(b, e.local + 28, 2);
        for (std::size_t x = extra; x + 4 <= extraEnd; x += 4 + le(b, x + 2, 2))
            if (le(b, x, 2) == 0x444D && le(b, x + 2, 2) == 16)
                e.md5Field = x + 4;
        e.data = extraEnd;
        layout.entries.push_back(e);
    }
    layout.ok = true;
    return layout;
}

// The members in order as libzip reads the ZIP from `start` on (8 in an MDLE file).
inline std::vector<std::pair<std::string, std::string>> readMembers(const std::string& bytes, std::size_t start = 8)
{
    std::vector<std::pair<std::string, std::string>> members;
    if (bytes.size() < start)
        return members;
    zip_source_t* source = zip_source_buffer_create(bytes.data() + start, bytes.size() - start, 0, nullptr);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, nullptr) : nullptr;
    if (!zip) {
        if (source)
            zip_source_free(source);
        return members;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t info;
        zip_stat_index(zip, zip_uint64_t(i), 0, &info);
        std::string content(std::size_t(info.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (file) {
            zip_fread(file, content.data(), info.size);
            zip_fclose(file);
        }
        members.emplace_back(info.name, std::move(content));
    }
    zip_discard(zip);
    return members;
}

// An MDLE file as writers without MD5 fields lay it out: the marker, a hash block of zeros,
// then a ZIP of the members (deflated, as libzip writes them) with offsets counted from byte 8.
inline std::string withoutMd5Fields(const std::vector<std::pair<std::string, std::string>>& members)
{
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    zip_source_keep(buffer);
    for (const auto& [name, content] : members)
        zip_file_add(zip, name.c_str(), zip_source_buffer(zip, content.data(), content.size(), 0), 0);
    zip_close(zip);
    std::string plain;
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    plain.resize(std::size_t(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, plain.data(), plain.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    // Offsets counted from byte 0 of the ZIP move by the 16 bytes of the hash block.
    const Layout layout = layoutOf(plain, 0);
    for (const Entry& e : layout.entries)
        setLe(plain, e.central + 42, std::uint32_t(e.local + 16), 4);
    setLe(plain, layout.end + 16, layout.directoryOffset + 16, 4);
    return marker + std::string(16, '\0') + plain;
}

} // namespace mdlrt::test::mdle
