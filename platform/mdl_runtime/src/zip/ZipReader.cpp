/*
 * Reads ZIP archives straight from the file's bytes, with zlib for inflating and the CRC. Opening
 * finds the end record, follows the ZIP64 records where needed and turns the central directory
 * into a member list; finding and reading then work on that list by index. No descriptor stays
 * open between calls: a read opens the stored path again and relies on the start and data end that
 * opening recorded. Skipping members shifts the indexes, so an index found earlier no longer holds
 * after it.
 */
#include "platform/mdl_runtime/src/zip/ZipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>

namespace mdlrt {

namespace {

constexpr uint32_t endSignature = 0x06054b50;
constexpr uint32_t zip64EndSignature = 0x06064b50;
constexpr uint32_t zip64LocatorSignature = 0x07064b50;
constexpr uint32_t centralSignature = 0x02014b50;
constexpr uint32_t localSignature = 0x04034b50;
// Sizes of the records' fixed parts; names, extra fields and comments follow them where a record
// has any.
constexpr std::size_t endRecordBytes = 22;
constexpr std::size_t locatorBytes = 20;
constexpr std::size_t zip64EndBytes = 56;
constexpr std::size_t centralBytes = 46;
constexpr std::size_t localBytes = 30;
constexpr std::size_t maxComment = 0xFFFF;
// Checked before the list and the name set are reserved, so a count from the file cannot size them
// freely.
constexpr uint64_t maxMembers = 1000000;
constexpr std::size_t chunkBytes = std::size_t(1) << 16;

// ZIP numbers are little-endian and may lie at odd addresses, so they are assembled byte by byte:
// 50 4B gives 0x4B50.
uint16_t u16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const unsigned char* p) { return uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16; }
uint64_t u64(const unsigned char* p) { return uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32; }

// Owns a read-only descriptor and hides the bytes before the start: with a start of 8, offset 0 is
// byte 8 of the file. Copies are deleted because two owners would close one descriptor twice.
class File {
public:
    File(const std::string& path, uint64_t start) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), m_start(start) {}
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The bytes from the start on.
    std::optional<uint64_t> size() const
    {
        struct stat info {};
        // A start beyond the end gives nothing, since the unsigned subtraction below would wrap.
        if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) < m_start)
            return std::nullopt;
        return uint64_t(info.st_size) - m_start;
    }
    // Exactly `bytes` bytes at `offset` from the start, or false.
    bool readAt(uint64_t offset, void* out, std::size_t bytes) const
    {
        offset += m_start;
        auto* target = static_cast<char*>(out);
        // pread may return less than asked, so the loop continues behind the bytes it got.
        // Reaching the end of the file early is a failure, as callers need the whole range.
        while (bytes > 0) {
            const ssize_t n = pread(m_fd, target, bytes, off_t(offset));
            if (n <= 0)
                return false;
            target += n;
            offset += uint64_t(n);
            bytes -= std::size_t(n);
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_start;
};

// The ZIP64 extended information of a central record: the fields whose 32-bit values are all
// ones, in the order size, compressed size, local header offset.
bool applyZip64(const unsigned char* extra, std::size_t length, ZipMember& member, bool wantSize,
                bool wantCompressed, bool wantOffset)
{
    // When no value is a placeholder, the extra field is not parsed at all and cannot cause a
    // refusal.
    if (!wantSize && !wantCompressed && !wantOffset)
        return true;
    for (std::size_t at = 0; at + 4 <= length;) {
        const uint16_t id = u16(extra + at);
        const uint16_t size = u16(extra + at + 2);
        // A block is a 2-byte id, a 2-byte size and its data; the size must fit the rest before
        // the data is touched.
        if (at + 4 + size > length)
            return false;
        if (id == 0x0001) {
            const unsigned char* field = extra + at + 4;
            std::size_t used = 0;
            for (auto [wanted, value] : {std::pair{wantSize, &member.size}, std::pair{wantCompressed, &member.compressedSize},
                                         std::pair{wantOffset, &member.localHeader}}) {
                // Only the fields that were placeholders are stored, without gaps: if the offset
                // alone is wanted it is at byte 0, and with the size wanted too it is at byte 8.
                if (!wanted)
                    continue;
                if (used + 8 > size)
                    return false;
                *value = u64(field + used);
                used += 8;
            }
            return true;
        }
        at += 4 + std::size_t(size);
    }
    // A placeholder without a ZIP64 block leaves the real value unknown.
    return false;
}

} // namespace

bool ZipReader::open(const std::string& path, std::string& error, uint64_t start)
{
    m_members.clear();
    m_skipped.clear();
    m_duplicate = false;
    m_path = path;
    m_start = start;
    const File file(path, start);
    const std::optional<uint64_t> fileSize = file.isOpen() ? file.size() : std::nullopt;
    if (!fileSize) {
        error = "cannot be opened";
        return false;
    }
    m_fileSize = *fileSize;
    if (m_fileSize < endRecordBytes) {
        error = "not a ZIP archive";
        return false;
    }
    // The end record, searched backwards over the largest comment.
    const std::size_t tailBytes = std::size_t(std::min<uint64_t>(m_fileSize, endRecordBytes + maxComment));
    std::vector<unsigned char> tail(tailBytes);
    if (!file.readAt(m_fileSize - tailBytes, tail.data(), tailBytes)) {
        error = "cannot be read";
        return false;
    }
    std::optional<std::size_t> end;
    // The record counts only if its comment ends exactly at the file's end, so a signature inside
    // a comment is passed over unless the lengths fit too. The index is lowered before use: a
    // 22-byte file starts it at 1 and tests position 0 alone.
    for (std::size_t at = tailBytes - endRecordBytes + 1; at-- > 0;)
        if (u32(&tail[at]) == endSignature && at + endRecordBytes + u16(&tail[at + 20]) == tailBytes) {
            end = at;
            break;
        }
    if (!end) {
        error = "not a ZIP archive";
        return false;
    }
    const unsigned char* record = &tail[*end];
    // Turns the position in the tail into one in the ZIP: for 100000 bytes without a comment,
    // 100000 - 65557 + 65535 = 99978, which is 22 before the end.
    const uint64_t endOffset = m_fileSize - tailBytes + *end;
    uint64_t count = u16(record + 10);
    uint64_t directorySize = u32(record + 12);
    uint64_t directoryOffset = u32(record + 16);
    if (u16(record + 4) != 0 || u16(record + 6) != 0 || u16(record + 8) != u16(record + 10)) {
        error = "a ZIP archive over several disks";
        return false;
    }
    uint64_t directoryEnd = endOffset;
    // One all-ones value is enough to go to the ZIP64 end record, through the locator directly
    // before the ordinary one; all three numbers are then taken from there.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        std::array<unsigned char, locatorBytes> locator{};
        std::array<unsigned char, zip64EndBytes> zip64{};
        if (endOffset < locatorBytes || !file.readAt(endOffset - locatorBytes, locator.data(), locator.size())
            || u32(locator.data()) != zip64LocatorSignature) {
            error = "a damaged ZIP64 end record";
            return false;
        }
        const uint64_t zip64Offset = u64(locator.data() + 8);
        // The first test keeps the unsigned subtraction in the second from wrapping. The ZIP64
        // record must lie wholly before its locator.
        if (zip64Offset > endOffset - locatorBytes || endOffset - locatorBytes - zip64Offset < zip64EndBytes
            || !file.readAt(zip64Offset, zip64.data(), zip64.size()) || u32(zip64.data()) != zip64EndSignature) {
            error = "a damaged ZIP64 end record";
            return false;
        }
        if (u32(zip64.data() + 16) != 0 || u32(zip64.data() + 20) != 0 || u64(zip64.data() + 24) != u64(zip64.data() + 32)) {
            error = "a ZIP archive over several disks";
            return false;
        }
        count = u64(zip64.data() + 32);
        directorySize = u64(zip64.data() + 40);
        directoryOffset = u64(zip64.data() + 48);
        directoryEnd = zip64Offset;
    }
    // Compared by subtraction, because offset plus size could overflow with 64-bit values. A
    // member takes at least 46 bytes here, so a directory of 460 bytes can hold no more than 10.
    // The buffer allocated next is thereby no larger than the file.
    if (directoryOffset > directoryEnd || directoryEnd - directoryOffset < directorySize || count > maxMembers
        || count > directorySize / centralBytes) {
        error = "a damaged central directory";
        return false;
    }
    std::vector<unsigned char> directory(static_cast<std::size_t>(directorySize));
    if (!file.readAt(directoryOffset, directory.data(), directory.size())) {
        error = "cannot be read";
        return false;
    }
    // Member data has to end where the directory begins; the checks below and those in read
    // measure against this limit.
    m_dataEnd = directoryOffset;
    m_members.reserve(std::size_t(count));
    // Two members of one name would let each reader pick its own copy.
    std::unordered_set<std::string> names;
    names.reserve(std::size_t(count));
    std::size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // The position never passes the directory's end, as each record's full length is checked
        // before it is added, so this subtraction cannot wrap.
        if (directory.size() - at < centralBytes || u32(&directory[at]) != centralSignature) {
            error = "a damaged central directory";
            return false;
        }
        const unsigned char* central = &directory[at];
        const std::size_t nameLength = u16(central + 28);
        const std::size_t extraLength = u16(central + 30);
        const std::size_t commentLength = u16(central + 32);
        if (directory.size() - at - centralBytes < nameLength + extraLength + commentLength) {
            error = "a damaged central directory";
            return false;
        }
        ZipMember member;
        // The upper byte tells which system's conventions the external attributes follow: 0x0314
        // gives 3, Unix.
        member.system = uint8_t(u16(central + 4) >> 8);
        member.flags = u16(central + 8);
        member.method = u16(central + 10);
        member.crc = u32(central + 16);
        member.compressedSize = u32(central + 20);
        member.size = u32(central + 24);
        member.externalAttributes = u32(central + 38);
        member.localHeader = u32(central + 42);
        member.name.assign(reinterpret_cast<const char*>(central + centralBytes), nameLength);
        // ZIP64 values go in first, so that the range checks see the real numbers. The local
        // header and name must fit before the directory; the local extra field's length is not
        // known yet, so read checks the exact data range.
        if (!applyZip64(central + centralBytes + nameLength, extraLength, member, member.size == 0xFFFFFFFF,
                        member.compressedSize == 0xFFFFFFFF, member.localHeader == 0xFFFFFFFF)
            || (u16(central + 34) != 0 && u16(central + 34) != 0xFFFF) || member.localHeader >= m_dataEnd
            || m_dataEnd - member.localHeader < localBytes + nameLength || member.compressedSize > m_dataEnd) {
            error = "a damaged central directory";
            return false;
        }
        if (!names.insert(member.name).second) {
            error = "member '" + member.name + "' is stored twice";
            // Lets a caller tell this refusal from a damaged archive.
            m_duplicate = true;
            m_members.clear();
            return false;
        }
        m_members.push_back(std::move(member));
        at += centralBytes + nameLength + extraLength + commentLength;
    }
    return true;
}

void ZipReader::skipMembers(const std::function<bool(const std::string& name)>& skip)
{
    // The predicate runs once for each member, so a skipped name is recorded once; the members
    // that stay keep their order.
    std::erase_if(m_members, [&](const ZipMember& member) {
        const bool skipped = skip(member.name);
        if (skipped)
            m_skipped.push_back(member.name);
        return skipped;
    });
}

std::optional<std::size_t> ZipReader::find(const std::string& name) const
{
    // Opening refuses repeated names, so the first match is the only one.
    for (std::size_t i = 0; i < m_members.size(); ++i)
        if (m_members[i].name == name)
            return i;
    return std::nullopt;
}

// Hands the content to the sink in pieces, and a sink returning false stops the read. Size and CRC
// are settled only after the last piece, so the sink may already have received bytes when the
// result is false; the caller must then drop them.
bool ZipReader::read(std::size_t index, const std::function<bool(const char*, std::size_t)>& sink) const
{
    if (index >= m_members.size())
        return false;
    const ZipMember& member = m_members[index];
    if ((member.flags & 0x41) != 0 || (member.method != 0 && member.method != 8))
        return false; // encrypted, or a method other than store and deflate
    const File file(m_path, m_start);
    std::array<unsigned char, localBytes> local{};
    if (!file.isOpen() || !file.readAt(member.localHeader, local.data(), local.size()) || u32(local.data()) != localSignature
        || u16(local.data() + 8) != member.method)
        return false;
    const std::size_t nameLength = u16(local.data() + 26);
    // The lengths come from the local header, whose extra field may differ from the central one.
    // With the header at 0, the name "main.mdl" and 20 extra bytes, the data starts at 30 + 8 + 20
    // = 58.
    const uint64_t dataStart = member.localHeader + localBytes + nameLength + u16(local.data() + 28);
    std::string localName(nameLength, '\0');
    if (!file.readAt(member.localHeader + localBytes, localName.data(), nameLength) || localName != member.name
        || dataStart > m_dataEnd || m_dataEnd - dataStart < member.compressedSize)
        return false;
    if (member.method == 0 && member.compressedSize != member.size)
        return false;

    z_stream stream{};
    // Negative window bits select raw deflate, as ZIP members have no zlib header.
    if (member.method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    // Owns no memory: it only makes every return below call inflateEnd. For a stored member it is
    // null and does nothing.
    const std::unique_ptr<z_stream, void (*)(z_stream*)> inflater(member.method == 8 ? &stream : nullptr,
                                                                  [](z_stream* s) { inflateEnd(s); });
    // Buffers no larger than the member needs: most members read are a few bytes, and zeroing
    // a whole chunk each would touch pages for nothing. The output keeps one byte more than the
    // declared size, so a stream that runs on is caught.
    std::vector<char> input(std::size_t(std::min<uint64_t>(chunkBytes, member.compressedSize)));
    std::vector<char> output(member.method == 8 ? std::size_t(std::min<uint64_t>(chunkBytes, member.size + 1)) : 0);
    uint32_t crc = uint32_t(crc32(0, nullptr, 0));
    uint64_t produced = 0;
    // An empty stored member has no input, so the loop below would never mark it finished. An
    // empty deflated one still has a stream to read.
    bool finished = member.method == 0 && member.size == 0;
    const auto deliver = [&](const char* bytes, std::size_t count) {
        produced += count;
        // Refused before the sink sees the excess: a member declared with 5 bytes gets a 6-byte
        // buffer, and a sixth byte ends the read here.
        if (produced > member.size)
            return false;
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(bytes), uInt(count)));
        // inflate can take input without giving output, and the sink is not called for that.
        return count == 0 || sink(bytes, count);
    };
    for (uint64_t offset = 0; offset < member.compressedSize && !finished;) {
        const std::size_t count = std::size_t(std::min<uint64_t>(chunkBytes, member.compressedSize - offset));
        if (!file.readAt(dataStart + offset, input.data(), count))
            return false;
        offset += count;
        if (member.method == 0) {
            if (!deliver(input.data(), count))
                return false;
            finished = offset == member.compressedSize;
            continue;
        }
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(count);
        while (stream.avail_in > 0 && !finished) {
            // The whole buffer is offered again in each round, since its last content has been
            // delivered.
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = uInt(output.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END)
                return false;
            if (!deliver(output.data(), output.size() - stream.avail_out))
                return false;
            finished = result == Z_STREAM_END;
        }
    }
    // The deflate stream may end with output still held back.
    while (member.method == 8 && !finished) {
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = uInt(output.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Z_OK without any output means no progress on a stream that has not ended, so it is
        // refused instead of looping on.
        if ((result != Z_OK && result != Z_STREAM_END) || (result == Z_OK && stream.avail_out == output.size()))
            return false;
        if (!deliver(output.data(), output.size() - stream.avail_out))
            return false;
        finished = result == Z_STREAM_END;
    }
    // A stream cut short is unfinished, one that ends early misses the size, and changed content
    // of the right length is left to the CRC.
    return finished && produced == member.size && crc == member.crc;
}

bool ZipReader::read(std::size_t index, std::string& data) const
{
    // An index out of range skips the reservation and is refused by the other read. After a false
    // result the string may hold the member's beginning.
    data.clear();
    if (index < m_members.size())
        data.reserve(std::size_t(m_members[index].size));
    return read(index, [&data](const char* bytes, std::size_t count) {
        data.append(bytes, count);
        return true;
    });
}

} // namespace mdlrt
