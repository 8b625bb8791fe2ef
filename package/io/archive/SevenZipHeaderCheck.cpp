/*
 * Walks the header of a 7z archive without unpacking its entries and returns a message when
 * declared counts, sizes, positions or dictionaries are out of bounds. checkSevenZipHeader finds
 * the header through the fixed block at the start, HeaderReader turns its bytes into Streams, and
 * checkStreams compares these with the archive's size and the caller's bounds. A compressed header
 * is first checked as a stream itself, then decoded in memory and parsed like a plain one. Reads
 * have to follow the byte order of the format, because they move one shared position.
 */
#include "package/io/archive/SevenZipHeaderCheck.h"

#include "core/libraries/SystemLibrary.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Zelk::Archive {

namespace {

// The property ids of the 7z header (the format's public description, 7zFormat.txt).
enum : unsigned char {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnPackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCRC = 0x0A,
    kFolder = 0x0B,
    kCodersUnPackSize = 0x0C,
    kNumUnPackStream = 0x0D,
    kEncodedHeader = 0x17,
};

// The signature and version take 8 bytes, a CRC 4, then the end header's offset, size and CRC 8, 8
// and 4. Offsets and pack positions count from byte 32.
constexpr std::size_t StartHeaderBytes = 32;
// A compressed header larger than this decoded is none we read (a hundred thousand entries
// take a few MiB).
constexpr uint64_t MaxDecodedHeaderBytes = uint64_t(64) << 20;
// LZMA decoders allocate their dictionary whole, whatever the data: larger than twice the block
// and than this (7-Zip's largest preset) is none a writer needs.
constexpr uint64_t MaxDictionaryBytes = uint64_t(64) << 20;

const std::vector<unsigned char> CopyMethod{0x00};
const std::vector<unsigned char> LzmaMethod{0x03, 0x01, 0x01};
const std::vector<unsigned char> Lzma2Method{0x21};
const std::vector<unsigned char> DeflateMethod{0x04, 0x01, 0x08};

// The dictionary an LZMA or LZMA2 coder's properties ask for; 0 for other coders.
uint64_t dictionaryBytes(const std::vector<unsigned char>& method, const std::vector<unsigned char>& properties)
{
    // Behind one byte of coder settings the dictionary size follows, lowest byte first: 00 00 00
    // 01 asks for 16 MiB.
    if (method == LzmaMethod && properties.size() == 5)
        return uint64_t(properties[1]) | uint64_t(properties[2]) << 8 | uint64_t(properties[3]) << 16
               | uint64_t(properties[4]) << 24;
    // The low bit picks a factor of 2 or 3 and the rest the shift: 24 gives 2 << 23, which is 16
    // MiB, and 25 gives 3 << 23, which is 24 MiB. From 40 on it counts as the 32-bit maximum.
    if (method == Lzma2Method && properties.size() == 1)
        return properties[0] >= 40 ? UINT32_MAX : uint64_t(2 | (properties[0] & 1)) << (properties[0] / 2 + 11);
    return 0;
}

// One block of the archive: a group of linked coders that turns packed streams into one final
// output, in which several files may lie back to back.
struct Folder
{
    std::vector<unsigned char> method; // the id of its first coder
    std::vector<unsigned char> properties;
    uint64_t coders = 0;
    uint64_t packedStreams = 0;
    std::vector<uint64_t> unpackSizes; // one per output stream of its coders
    uint64_t dictionary = 0; // the largest of its LZMA coders
    bool hasCrc = false;
    // Stays 1 when the header gives no stream counts.
    uint64_t unpackStreams = 1;

    // Its final output is one of its streams: none is larger.
    uint64_t unpackSize() const { return unpackSizes.empty() ? 0 : *std::max_element(unpackSizes.begin(), unpackSizes.end()); }
};

struct Streams
{
    // Counted from the end of the start header. The packed streams lie one after another from
    // here, and the folders use them up in order.
    uint64_t packPosition = 0;
    std::vector<uint64_t> packSizes;
    std::vector<Folder> folders;
};

// A forward-only cursor over borrowed bytes, which must outlive it. After a method returns false,
// error is set and the outputs may be half filled, so the caller has to stop.
class HeaderReader
{
public:
    HeaderReader(const unsigned char* bytes, std::size_t size) : bytes(bytes), size(size) {}

    QString error;

    bool fail(const QString& text)
    {
        // The innermost failure is noted first, so the broader messages that callers add on the
        // way out do not replace it.
        if (error.isEmpty())
            error = text;
        return false;
    }
    std::size_t left() const { return size - at; }

    bool byte(unsigned char& out)
    {
        if (at >= size)
            return fail(QStringLiteral("the 7z header ends early"));
        out = bytes[at++];
        return true;
    }
    // The format's numbers: the leading one bits of the first byte count the bytes that follow.
    bool number(uint64_t& out)
    {
        unsigned char first = 0;
        if (!byte(first))
            return false;
        out = 0;
        unsigned char mask = 0x80;
        int extra = 0;
        // For the bytes 81 02 one leading bit is set, so one byte follows: it gives 2, the low
        // bits of the first byte add 1 << 8, and the number is 258.
        while (extra < 8 && (first & mask)) {
            ++extra;
            mask >>= 1;
        }
        if (left() < std::size_t(extra))
            return fail(QStringLiteral("the 7z header ends early"));
        for (int k = 0; k < extra; ++k)
            out |= uint64_t(bytes[at++]) << (8 * k);
        // With eight bytes following, the first byte has no value bits left, and a shift by 64
        // would be undefined.
        if (extra < 8)
            out |= uint64_t(first & (mask - 1)) << (8 * extra);
        return true;
    }
    // A count of things each described by at least one byte that follows.
    bool count(uint64_t& out, const char* what, uint64_t spare = 0)
    {
        if (!number(out))
            return false;
        // Bounds a count before a caller sizes a vector with it, so a few bytes cannot ask for
        // billions of elements. With 20 bytes left, 21 items fail unless spare is 1.
        if (out > left() + spare)
            return fail(QStringLiteral("the 7z header declares %1 %2 in %3 bytes").arg(out).arg(QLatin1String(what)).arg(size));
        return true;
    }
    bool skip(uint64_t count)
    {
        // Compared with what is left instead of added to the position first, since a count near
        // 2^64 would wrap around.
        if (count > left())
            return fail(QStringLiteral("the 7z header ends early"));
        at += std::size_t(count);
        return true;
    }
    bool take(uint64_t count, std::vector<unsigned char>& out)
    {
        if (count > left())
            return fail(QStringLiteral("the 7z header ends early"));
        out.assign(bytes + at, bytes + at + count);
        at += std::size_t(count);
        return true;
    }
    bool expect(unsigned char id)
    {
        unsigned char found = 0;
        if (!byte(found))
            return false;
        return found == id || fail(QStringLiteral("the 7z header is damaged (property %1 where %2 belongs)").arg(found).arg(id));
    }

    // A defined bit for each of count items, then a CRC for each defined one; the number
    // of defined ones in defined.
    bool digests(uint64_t count, std::vector<bool>* defined = nullptr)
    {
        unsigned char all = 0;
        if (!byte(all))
            return false;
        // A nonzero first byte means that every item has a CRC and no bit map follows. The vector
        // is sized before the bytes are tested, so callers must pass a count they have already
        // bounded.
        std::vector<bool> bits(std::size_t(count), all != 0);
        if (!all) {
            if ((count + 7) / 8 > left())
                return fail(QStringLiteral("the 7z header ends early"));
            // The bits run from the highest down and fill whole bytes: ten items take two bytes,
            // and item 8 is the top bit of the second.
            for (uint64_t i = 0; i < count; ++i)
                bits[std::size_t(i)] = (bytes[at + i / 8] >> (7 - i % 8)) & 1;
            at += std::size_t((count + 7) / 8);
        }
        // The CRC values are passed over unread, four bytes for each defined item; only which
        // items have one matters here.
        if (!skip(4 * uint64_t(std::count(bits.begin(), bits.end(), true))))
            return false;
        if (defined)
            *defined = std::move(bits);
        return true;
    }

    // Reads property ids up to the closing kEnd, handing each to read.
    template <typename Read>
    bool untilEnd(Read read)
    {
        for (;;) {
            unsigned char id = 0;
            if (!byte(id))
                return false;
            if (id == kEnd)
                return true;
            // The callback must consume the property's whole body, because the next byte is taken
            // for an id.
            if (!read(id))
                return false;
        }
    }

    bool packInfo(Streams& streams)
    {
        uint64_t count = 0;
        if (!number(streams.packPosition) || !this->count(count, "packed streams"))
            return false;
        // The sizes stay 0 unless a size property follows, so the vector's length still tells how
        // many streams were declared.
        streams.packSizes.assign(std::size_t(count), 0);
        return untilEnd([&](unsigned char id) {
            if (id == kSize) {
                for (uint64_t& packSize : streams.packSizes)
                    if (!number(packSize))
                        return false;
                return true;
            }
            return (id == kCRC && digests(count)) || fail(QStringLiteral("the 7z header is damaged (pack information)"));
        });
    }

    bool folder(Folder& folder)
    {
        if (!count(folder.coders, "coders"))
            return false;
        if (folder.coders == 0)
            return fail(QStringLiteral("the 7z header declares a block without coders"));
        uint64_t inputs = 0;
        uint64_t outputs = 0;
        for (uint64_t c = 0; c < folder.coders; ++c) {
            unsigned char flags = 0;
            std::vector<unsigned char> id;
            // The low four bits of the flags are the length of the coder's id, 0x10 announces
            // stream counts and 0x20 properties: a three-byte id with properties has 0x23.
            if (!byte(flags) || !take(flags & 0x0F, id))
                return false;
            if (flags & 0x80)
                return fail(QStringLiteral("the 7z header declares alternative coders"));
            uint64_t in = 1;
            uint64_t out = 1;
            if ((flags & 0x10) && (!count(in, "coder inputs") || !count(out, "coder outputs")))
                return false;
            std::vector<unsigned char> properties;
            uint64_t propertyBytes = 0;
            if ((flags & 0x20) && (!number(propertyBytes) || !take(propertyBytes, properties)))
                return false;
            // Has to come before the moves below, which leave id and properties without their
            // content for the first coder.
            folder.dictionary = std::max(folder.dictionary, dictionaryBytes(id, properties));
            if (c == 0) {
                folder.method = std::move(id);
                folder.properties = std::move(properties);
            }
            inputs += in;
            outputs += out;
            // Each output needs a size later in the header, at least one byte long, so more
            // outputs than header bytes cannot be true. This also bounds the vector of sizes
            // below.
            if (outputs > size)
                return fail(QStringLiteral("the 7z header declares %1 coder outputs in %2 bytes").arg(outputs).arg(size));
        }
        // Every output but the final one feeds an input, so there are at least outputs - 1 inputs.
        // Without this test the subtraction for the packed streams could wrap.
        if (outputs == 0 || inputs < outputs - 1)
            return fail(QStringLiteral("the 7z header is damaged (coder streams)"));
        for (uint64_t pair = 0; pair + 1 < outputs; ++pair) {
            uint64_t ignored = 0;
            if (!number(ignored) || !number(ignored))
                return false;
        }
        // Inputs that no output feeds read from the archive: with four coders, 7 inputs and 4
        // outputs, three pairs leave 4 packed streams.
        folder.packedStreams = inputs - (outputs - 1);
        // A single packed stream has just one input it can go to, so the header stores no index
        // for it; several store one each.
        if (folder.packedStreams > 1)
            for (uint64_t i = 0; i < folder.packedStreams; ++i) {
                uint64_t ignored = 0;
                if (!number(ignored))
                    return false;
            }
        // Only sized here: unpackInfo fills the values in, and the length tells it how many to
        // read for this block.
        folder.unpackSizes.assign(std::size_t(outputs), 0);
        return true;
    }

    bool unpackInfo(Streams& streams)
    {
        uint64_t count = 0;
        unsigned char external = 0;
        if (!expect(kFolder) || !this->count(count, "blocks") || !byte(external))
            return false;
        if (external != 0)
            return fail(QStringLiteral("the 7z header keeps its blocks elsewhere"));
        streams.folders.resize(std::size_t(count));
        for (Folder& f : streams.folders)
            if (!folder(f))
                return false;
        if (!expect(kCodersUnPackSize))
            return false;
        // The sizes come after the description of the last block, not with each block, hence a
        // second loop over the folders.
        for (Folder& f : streams.folders)
            for (uint64_t& unpackSize : f.unpackSizes)
                if (!number(unpackSize))
                    return false;
        return untilEnd([&](unsigned char id) {
            std::vector<bool> defined;
            if (id != kCRC || !digests(count, &defined))
                return fail(QStringLiteral("the 7z header is damaged (block information)"));
            // Kept for subStreamsInfo, where a block's CRC decides how many digests the header
            // lists.
            for (std::size_t i = 0; i < defined.size(); ++i)
                streams.folders[i].hasCrc = defined[i];
            return true;
        });
    }

    // Splits the blocks into files. Stream counts, sizes and CRCs are each optional but come in
    // this order; the id read after one part decides whether the next is there.
    bool subStreamsInfo(Streams& streams)
    {
        unsigned char id = 0;
        if (!byte(id))
            return false;
        if (id == kNumUnPackStream) {
            uint64_t total = 0;
            for (Folder& f : streams.folders) {
                // Every stream but a block's last has its size below: one byte at least.
                if (!count(f.unpackStreams, "streams in a block", 1))
                    return false;
                total += f.unpackStreams;
                // The total is bounded too, as each block's count alone may come close to the
                // header's size. Three blocks in a 100-byte header may declare 103 streams, one
                // spare for each block.
                if (total > size + streams.folders.size())
                    return fail(QStringLiteral("the 7z header declares %1 streams in %2 bytes").arg(total).arg(size));
            }
            if (!byte(id))
                return false;
        }
        if (id == kSize) {
            for (const Folder& f : streams.folders) {
                uint64_t sum = 0;
                // The last stream's size is not stored, being what remains of the block, so the
                // loop starts at 1: three streams read two sizes, and none or one reads nothing.
                for (uint64_t s = 1; s < f.unpackStreams; ++s) {
                    uint64_t streamSize = 0;
                    if (!number(streamSize))
                        return false;
                    sum += streamSize;
                    // The stored sizes may fill the block exactly, leaving an empty last stream:
                    // in a block of 100 bytes 60 and 40 pass, 60 and 41 do not.
                    if (streamSize > f.unpackSize() || sum > f.unpackSize())
                        return fail(QStringLiteral("the 7z header declares streams larger than their block"));
                }
            }
            if (!byte(id))
                return false;
        }
        while (id != kEnd) {
            uint64_t unknown = 0;
            // A block's own CRC serves its only stream and is not repeated. One such block beside
            // a block of three streams leaves 3 digests to read.
            for (const Folder& f : streams.folders)
                unknown += f.unpackStreams == 1 && f.hasCrc ? 0 : f.unpackStreams;
            if (id != kCRC || !digests(unknown))
                return fail(QStringLiteral("the 7z header is damaged (stream information)"));
            if (!byte(id))
                return false;
        }
        return true;
    }

    bool streamsInfo(Streams& streams)
    {
        unsigned char id = 0;
        if (!byte(id))
            return false;
        // The parts are optional but ordered. The next id is read only after a part was parsed in
        // full, and what remains at the end must be the closing id.
        if (id == kPackInfo && (!packInfo(streams) || !byte(id)))
            return false;
        if (id == kUnPackInfo && (!unpackInfo(streams) || !byte(id)))
            return false;
        if (id == kSubStreamsInfo && (!subStreamsInfo(streams) || !byte(id)))
            return false;
        return id == kEnd || fail(QStringLiteral("the 7z header is damaged (streams)"));
    }

    bool properties(const char* what)
    {
        return untilEnd([&](unsigned char) {
            uint64_t length = 0;
            // A property states its length, so its content, such as file names and times, is
            // skipped without being understood.
            return (number(length) && skip(length))
                   || fail(QStringLiteral("the 7z header declares %1 beyond its end").arg(QLatin1String(what)));
        });
    }

    bool header(std::vector<Streams>& streams)
    {
        unsigned char id = 0;
        if (!expect(kHeader) || !byte(id))
            return false;
        if (id == kArchiveProperties && (!properties("archive properties") || !byte(id)))
            return false;
        // The additional streams can only come before the main ones. Both go into the list, so
        // checkHeader tests them alike.
        for (const unsigned char part : {kAdditionalStreamsInfo, kMainStreamsInfo})
            if (id == part) {
                streams.emplace_back();
                if (!streamsInfo(streams.back()) || !byte(id))
                    return false;
            }
        if (id == kFilesInfo) {
            uint64_t files = 0;
            // The file count is only held against the bytes left; nothing is allocated for it.
            if (!count(files, "files") || !properties("file properties") || !byte(id))
                return false;
        }
        return id == kEnd || fail(QStringLiteral("the 7z header is damaged (after its files)"));
    }

    const unsigned char* bytes;
    std::size_t size;
    std::size_t at = 0;
};

// The packed streams lie inside the bytes, and no block inflates beyond the bounds.
std::optional<QString> checkStreams(const Streams& streams, uint64_t dataBytes, const SevenZipHeaderBounds& bounds)
{
    uint64_t end = streams.packPosition;
    for (const uint64_t packSize : streams.packSizes) {
        // The first test keeps the subtraction from wrapping, and together they keep the running
        // end within the data. With 100 data bytes and position 60, sizes 30 and 10 just fit.
        if (end > dataBytes || packSize > dataBytes - end)
            return QStringLiteral("the 7z header declares packed streams beyond the end of the archive");
        end += packSize;
    }
    std::size_t next = 0;
    for (const Folder& folder : streams.folders) {
        // next never passes the end of the list, so the difference cannot wrap, and the loop below
        // stays inside the vector.
        if (folder.packedStreams > streams.packSizes.size() - next)
            return QStringLiteral("the 7z header declares more packed streams than it lists");
        uint64_t packed = 0;
        for (uint64_t i = 0; i < folder.packedStreams; ++i)
            packed += streams.packSizes[next++];
        // The product is capped instead of wrapping, and the floor lets small blocks inflate
        // further. With a ratio of 1000 and a floor of 1,000,000, 100 packed bytes allow 1,000,000
        // and 5,000 allow 5,000,000. The ratio must not be 0, as it divides.
        const uint64_t allowed = std::max(bounds.floorBytes, packed > UINT64_MAX / bounds.maxInflationRatio
                                                                 ? UINT64_MAX
                                                                 : packed * bounds.maxInflationRatio);
        if (folder.unpackSize() > allowed)
            return QStringLiteral("a block of %1 packed bytes declares %2 bytes inflated, more than %3 times as many")
                .arg(packed)
                .arg(folder.unpackSize())
                .arg(bounds.maxInflationRatio);
        // Writers round the dictionary of a small block up, to twice its size at most.
        if (folder.dictionary > std::max(MaxDictionaryBytes, 2 * folder.unpackSize()))
            return QStringLiteral("a block of %1 bytes declares a dictionary of %2 bytes").arg(folder.unpackSize()).arg(folder.dictionary);
    }
    return {};
}

#define ZELK_LZMA_FUNCTIONS(X) X(lzma_properties_decode) X(lzma_raw_decoder) X(lzma_code) X(lzma_end)

struct LzmaApi
{
#define ZELK_LZMA_POINTER(name) decltype(&::name) name = nullptr;
    ZELK_LZMA_FUNCTIONS(ZELK_LZMA_POINTER)
#undef ZELK_LZMA_POINTER
};

// liblzma, which libarchive loads for the same archive anyway; opened on first use.
const LzmaApi* lzma()
{
    static const auto* const table = Core::loadSystemLibraryTable<LzmaApi>(
        "liblzma.so.5", [](const Core::SystemLibraryResolver& resolve, LzmaApi& api) {
#define ZELK_LZMA_RESOLVE(name) resolve(api.name, #name);
            ZELK_LZMA_FUNCTIONS(ZELK_LZMA_RESOLVE)
#undef ZELK_LZMA_RESOLVE
        });
    QString ignored;
    return table->usable(ignored);
}

bool inflateLzma(const Folder& folder, lzma_vli filterId, const unsigned char* in, std::size_t inBytes,
                 std::vector<unsigned char>& out)
{
    const LzmaApi* api = lzma();
    if (!api)
        return false;
    lzma_filter filters[2] = {{filterId, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (api->lzma_properties_decode(&filters[0], nullptr, folder.properties.data(), folder.properties.size()) != LZMA_OK)
        return false;
    // No more dictionary than the output fills.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // A declared 64 MiB for a header of 5,000 bytes becomes 5,000; the lower limit is the smallest
    // dictionary liblzma accepts.
    options->dict_size = uint32_t(std::min<uint64_t>(options->dict_size, std::max<uint64_t>(out.size(), LZMA_DICT_SIZE_MIN)));
    lzma_stream stream = LZMA_STREAM_INIT;
    const bool started = api->lzma_raw_decoder(&stream, filters) == LZMA_OK;
    // The options came from malloc, as no allocator was passed. Freeing them before the test
    // covers both outcomes.
    std::free(filters[0].options);
    if (!started)
        return false;
    stream.next_in = in;
    stream.avail_in = inBytes;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret result = LZMA_OK;
    // All input is present from the start, hence LZMA_FINISH. Any result but LZMA_OK ends the
    // loop, so damaged or short input cannot keep it running.
    while (result == LZMA_OK && stream.avail_out > 0)
        result = api->lzma_code(&stream, LZMA_FINISH);
    api->lzma_end(&stream);
    // A full output decides, not the last result: the stream need not have reported its end, but a
    // short output fails.
    return stream.avail_out == 0;
}

bool inflateDeflate(const unsigned char* in, std::size_t inBytes, std::vector<unsigned char>& out)
{
    z_stream stream{};
    // Negative window bits select raw deflate, without the zlib header and checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = uInt(inBytes);
    stream.next_out = out.data();
    // The cast loses nothing, as decodeHeader allows at most 64 MiB of output.
    stream.avail_out = uInt(out.size());
    int result = Z_OK;
    while (result == Z_OK && stream.avail_out > 0)
        result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return stream.avail_out == 0;
}

// The header that a compressed header stands for, decoded when its one block is of one coder
// we know; false when it cannot be decoded here.
bool decodeHeader(const Streams& streams, const unsigned char* data, uint64_t dataBytes, std::vector<unsigned char>& out)
{
    if (streams.folders.size() != 1 || streams.packSizes.empty())
        return false;
    const Folder& folder = streams.folders.front();
    const uint64_t outBytes = folder.unpackSize();
    // The size is the header's own claim, so the limit has to come before the allocation below.
    if (folder.coders != 1 || folder.packedStreams != 1 || outBytes == 0 || outBytes > MaxDecodedHeaderBytes)
        return false;
    const unsigned char* in = data + StartHeaderBytes + streams.packPosition;
    const std::size_t inBytes = std::size_t(streams.packSizes.front());
    if (streams.packPosition > dataBytes || inBytes > dataBytes - streams.packPosition)
        return false;
    out.assign(std::size_t(outBytes), 0);
    const std::vector<unsigned char>& method = folder.method;
    if (method == CopyMethod) {
        // Copies no more than both sides hold. Fewer packed bytes than declared fail; surplus ones
        // are ignored.
        std::memcpy(out.data(), in, std::min<std::size_t>(inBytes, out.size()));
        return inBytes >= out.size();
    }
    if (method == LzmaMethod)
        return inflateLzma(folder, LZMA_FILTER_LZMA1, in, inBytes, out);
    if (method == Lzma2Method)
        return inflateLzma(folder, LZMA_FILTER_LZMA2, in, inBytes, out);
    if (method == DeflateMethod)
        return inflateDeflate(in, inBytes, out);
    return false;
}

std::optional<QString> checkHeader(const unsigned char* header, std::size_t headerBytes, uint64_t dataBytes,
                                   const SevenZipHeaderBounds& bounds)
{
    HeaderReader reader(header, headerBytes);
    std::vector<Streams> streams;
    if (!reader.header(streams))
        return reader.error;
    // The first problem found is the one returned. The positions refer to the archive's data also
    // when the header was decoded from a compressed one.
    for (const Streams& part : streams)
        if (std::optional<QString> problem = checkStreams(part, dataBytes, bounds))
            return problem;
    return {};
}

} // namespace

std::optional<QString> checkSevenZipHeader(const void* data, std::size_t size, const SevenZipHeaderBounds& bounds)
{
    static const unsigned char signature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size < StartHeaderBytes || std::memcmp(bytes, signature, sizeof signature) != 0)
        return {}; // not 7z at all: libarchive says so
    const auto word64 = [bytes](std::size_t at) {
        uint64_t value = 0;
        // Builds the value from the highest byte down, so the result does not depend on the
        // machine's byte order or on alignment: 20 01 and six zeros give 0x120, which is 288.
        for (int k = 7; k >= 0; --k)
            value = value << 8 | bytes[at + std::size_t(k)];
        return value;
    };
    // libarchive sizes its buffers by the start header's word for the header at the end.
    const uint64_t offset = word64(12), headerBytes = word64(20), dataBytes = size - StartHeaderBytes;
    // In an archive of 132 bytes, 100 follow the start header: offset 80 with a 20-byte header
    // ends exactly at the end, while 21 bytes are refused.
    if (offset > dataBytes || headerBytes > dataBytes - offset)
        return QStringLiteral("the 7z header lies beyond the end of the archive");
    const unsigned char* header = bytes + StartHeaderBytes + offset;
    // An archive without entries may have no header at all, and there is then no first byte to
    // read.
    if (headerBytes == 0)
        return {};
    if (header[0] != kEncodedHeader)
        return checkHeader(header, std::size_t(headerBytes), dataBytes, bounds);
    // Behind its id a compressed header is plain stream information, so streamsInfo reads it
    // directly, without the leading id that header expects.
    HeaderReader reader(header + 1, std::size_t(headerBytes - 1));
    Streams streams;
    if (!reader.streamsInfo(streams))
        return reader.error;
    // The compressed header has to meet the same bounds as any block before decodeHeader unpacks
    // it.
    if (std::optional<QString> problem = checkStreams(streams, dataBytes, bounds))
        return problem;
    std::vector<unsigned char> decoded;
    // Just one layer is unwrapped. When the coder is unknown, decoding fails or the result is no
    // plain header, there is no message from here.
    if (!decodeHeader(streams, bytes, dataBytes, decoded) || decoded.empty() || decoded[0] != kHeader)
        return {};
    return checkHeader(decoded.data(), decoded.size(), dataBytes, bounds);
}

} // namespace Zelk::Archive
